#include "VellMCP/HelperLocations.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell::mcp {

namespace fs = std::filesystem;

namespace {

constexpr const char* agentAccessFolder = "Agent Access";

fs::path standardised(const fs::path& path) {
    return fs::absolute(path).lexically_normal();
}

// Standardised, then with the links of its existing part resolved.
fs::path resolved(const fs::path& path) {
    std::error_code error;
    fs::path result = fs::weakly_canonical(standardised(path), error);
    return error ? standardised(path) : result;
}

} // namespace

fs::path runningProgramPath() {
    std::error_code error;
    fs::path path = fs::read_symlink("/proc/self/exe", error);
    if (error)
        throw std::system_error(error);
    return resolved(path);
}

Locations::Locations(const std::vector<std::string>& arguments, const fs::path& programPath) {
    std::optional<fs::path> database;
    std::optional<fs::path> marker;
    for (std::size_t i = 0; i < arguments.size(); i += 2) {
        if (i + 1 >= arguments.size())
            throw LocationError();
        if (arguments[i] == "--database")
            database = standardised(arguments[i + 1]);
        else if (arguments[i] == "--access-marker")
            marker = standardised(arguments[i + 1]);
        else
            throw LocationError();
    }
    if (database && marker) {
        databaseURL = *database;
        accessMarkerURL = *marker;
        return;
    }
    if (database || marker)
        throw LocationError();
    const fs::path folder = resolved(programPath).parent_path();
    if (folder.filename() != agentAccessFolder)
        throw LocationError();
    databaseURL = folder.parent_path() / "vell.sqlite";
    accessMarkerURL = folder / "enabled";
}

HelperIdentity::HelperIdentity(const fs::path& programPath) : path(resolved(programPath)) {
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0)
        throw std::system_error(errno, std::generic_category(), "stat");
    fileNumber = static_cast<std::uint64_t>(attributes.st_ino);
    deviceNumber = static_cast<std::uint64_t>(attributes.st_dev);
}

bool HelperIdentity::isCurrent() const {
    struct stat attributes {};
    if (::stat(path.c_str(), &attributes) != 0)
        return false;
    return static_cast<std::uint64_t>(attributes.st_ino) == fileNumber &&
           static_cast<std::uint64_t>(attributes.st_dev) == deviceNumber;
}

bool InstalledHelperLauncher::runIfRequested(const std::vector<std::string>& arguments,
                                             const fs::path& programPath) {
    if (arguments.empty() || arguments.front() != "--launch-installed")
        return false;
    if (arguments.size() != 2)
        throw LocationError();
    const fs::path target = resolved(arguments[1]);
    if (target == resolved(programPath) || target.filename() != "VellMCP" ||
        target.parent_path().filename() != agentAccessFolder) {
        throw LocationError();
    }
    struct stat attributes {};
    if (::stat(target.c_str(), &attributes) != 0 || !S_ISREG(attributes.st_mode) ||
        ::access(target.c_str(), X_OK) != 0) {
        throw LocationError();
    }
    const std::unique_ptr<char, decltype(&std::free)> path(::strdup(target.c_str()), &std::free);
    char* const argv[] = {path.get(), nullptr};
    ::execv(path.get(), argv);
    throw std::system_error(errno != 0 ? errno : EIO, std::generic_category(), "execv");
}

std::string helperVersion(const std::optional<std::string>& shortVersion,
                          const std::optional<std::string>& buildNumber) {
    if (shortVersion && buildNumber)
        return *shortVersion + "+" + *buildNumber;
    return "development";
}

} // namespace vell::mcp

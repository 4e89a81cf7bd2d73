#include "VellCrashDiagnostics/Reporting/ReportFileManager.hpp"

#include "VellCore/Diagnostics/DiagnosticFileWrites.hpp"
#include "VellPlatform/Files/FileLocations.hpp"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell {
namespace fs = std::filesystem;

namespace {

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

bool ReportFileManager::fileExists(const fs::path& path) const {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

void ReportFileManager::removeItem(const fs::path& path) {
    fs::remove_all(path); // removes links themselves, never what they point at
}

void ReportFileManager::createDirectory(const fs::path& path) {
    fs::path partial;
    for (const fs::path& component : path) {
        partial /= component;
        if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
            throwErrno("create " + partial.string());
        }
    }
}

void ReportFileManager::writeAtomically(const fs::path& path, const std::string& bytes) {
    diagnosticfiles::writeAtomically(path, bytes);
}

std::vector<fs::path> ReportFileManager::cachesDirectories() const {
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && fs::path(cache).is_absolute()) {
        return {fs::path(cache)};
    }
    const fs::path home = homeDirectory();
    if (home.empty()) {
        return {};
    }
    return {home / ".cache"};
}

std::vector<fs::path> ReportFileManager::applicationSupportDirectories() const {
    return platform::LinuxFileLocations().applicationSupportDirectories();
}

fs::path ReportFileManager::temporaryDirectory() const {
    std::error_code error;
    fs::path temporary = fs::temp_directory_path(error);
    return error ? fs::path("/tmp") : temporary;
}

fs::path ReportFileManager::homeDirectory() const {
    if (const char* home = std::getenv("HOME"); home && fs::path(home).is_absolute()) {
        return fs::path(home);
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) {
        return fs::path(entry->pw_dir);
    }
    return {};
}

std::shared_ptr<ReportFileManager> ReportFileManager::defaultManager() {
    static const std::shared_ptr<ReportFileManager> manager = std::make_shared<ReportFileManager>();
    return manager;
}

} // namespace vell

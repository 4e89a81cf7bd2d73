#include "VellCore/Models/ModelStorageLocation.hpp"

#include <cstdlib>
#include <mutex>
#include <pwd.h>
#include <unistd.h>
#include <vector>

namespace vell::ModelStorageLocation {

namespace {

std::mutex& nameLock() {
    static std::mutex lock;
    return lock;
}

std::string& configuredName() {
    static std::string name = defaultDirectoryName;
    return name;
}

std::optional<std::filesystem::path> absoluteVariable(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') {
        return std::nullopt;
    }
    return std::filesystem::path(value).lexically_normal();
}

std::optional<std::filesystem::path> homeFolder() {
    if (auto home = absoluteVariable("HOME")) {
        return home;
    }
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr && found->pw_dir[0] == '/') {
        return std::filesystem::path(found->pw_dir);
    }
    return std::nullopt;
}

} // namespace

void configure(std::string instanceDirectoryName) {
    std::lock_guard guard(nameLock());
    configuredName() = std::move(instanceDirectoryName);
}

std::string instanceDirectoryName() {
    std::lock_guard guard(nameLock());
    return configuredName();
}

std::optional<std::filesystem::path> applicationSupport() {
    if (auto data = absoluteVariable("XDG_DATA_HOME")) {
        return data;
    }
    if (auto home = homeFolder()) {
        return *home / ".local" / "share";
    }
    return std::nullopt;
}

std::optional<std::filesystem::path> instanceRoot() {
    auto root = applicationSupport();
    if (!root) {
        return std::nullopt;
    }
    return *root / instanceDirectoryName();
}

std::optional<std::filesystem::path> modelsRoot() {
    auto root = instanceRoot();
    if (!root) {
        return std::nullopt;
    }
    return *root / "Models";
}

std::optional<std::filesystem::path> modelRootOverride() {
    auto root = absoluteVariable("VELL_MODEL_ROOT");
    if (root && !root->has_filename() && root->has_relative_path()) {
        root = root->parent_path();
    }
    return root;
}

std::optional<std::filesystem::path> storeModelsRoot() {
    auto root = modelRootOverride();
    if (!root) {
        root = applicationSupport();
    }
    if (!root) {
        return std::nullopt;
    }
    return *root / instanceDirectoryName() / "Models";
}

} // namespace vell::ModelStorageLocation

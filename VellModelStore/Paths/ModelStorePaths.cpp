#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/ModelStorageLocation.hpp"
#include "VellPlatform/Files/FileLocations.hpp"

#include <cerrno>
#include <limits>
#include <sys/statvfs.h>
#include <system_error>

namespace vell {

namespace fs = std::filesystem;

namespace {

// Lexically normal and without a trailing separator, so that comparisons are by components.
fs::path normalised(const fs::path& path) {
    fs::path result = path.lexically_normal();
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

bool isStrictlyInside(const fs::path& path, const fs::path& root) {
    const fs::path child = normalised(path);
    const fs::path parent = normalised(root);
    auto c = child.begin();
    for (auto p = parent.begin(); p != parent.end(); ++p, ++c) {
        if (c == child.end() || *c != *p) {
            return false;
        }
    }
    return c != child.end();
}

ModelStorePaths ModelStorePaths::live(std::string instanceDirectoryName,
                                      const platform::FileLocations& locations) {
    if (auto root = ModelStorageLocation::modelRootOverride()) {
        return {*root, std::move(instanceDirectoryName)};
    }
    auto folders = locations.applicationSupportDirectories();
    if (folders.empty()) {
        throw std::system_error(ENOENT, std::generic_category(),
                                "No folder for application data was found");
    }
    return {folders.front(), std::move(instanceDirectoryName)};
}

fs::path ModelStorePaths::modelsRoot() const {
    return applicationSupport / instanceDirectoryName / "Models";
}

fs::path ModelStorePaths::categoryDirectory(ModelStorageCategory category) const {
    return modelsRoot() / std::string(rawValue(category));
}

fs::path ModelStorePaths::installedDirectory(const ModelManifest& manifest) const {
    return categoryDirectory(manifest.storageCategory) / manifest.installDirectoryName;
}

fs::path ModelStorePaths::stagingRoot() const {
    return modelsRoot() / ".staging";
}

fs::path ModelStorePaths::stagingDirectory(const ModelManifest& manifest) const {
    return stagingRoot() / manifest.modelID / manifest.assetRevision;
}

fs::path ModelStorePaths::rollbackDirectory(const ModelManifest& manifest) const {
    return modelsRoot() / ".previous" / manifest.installDirectoryName;
}

fs::path ModelStorePaths::metadataDirectory() const {
    return modelsRoot() / ".metadata";
}

fs::path ModelStorePaths::resolvedManifestsDirectory() const {
    return metadataDirectory() / "Manifests";
}

std::int64_t ModelStorePaths::availableBytes() const {
    const fs::path probe = itemExists(modelsRoot()) ? modelsRoot() : applicationSupport;
    struct statvfs info {};
    if (::statvfs(probe.c_str(), &info) != 0) {
        return std::numeric_limits<std::int64_t>::max();
    }
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    const auto blocks = static_cast<std::uint64_t>(info.f_bavail);
    const auto blockSize = static_cast<std::uint64_t>(info.f_frsize);
    if (blockSize != 0 && blocks > largest / blockSize) {
        return std::numeric_limits<std::int64_t>::max();
    }
    return static_cast<std::int64_t>(blocks * blockSize);
}

std::optional<std::string> ModelStorePaths::unsafeNameField(const ModelManifest& manifest) const {
    const auto directlyInside = [](const std::string& name, const fs::path& folder) {
        const fs::path item = folder / name;
        return isPlainPathComponent(name) && isStrictlyInside(item, folder) &&
               normalised(item).parent_path() == normalised(folder);
    };
    if (!directlyInside(manifest.modelID, stagingRoot())) {
        return "modelID";
    }
    if (!directlyInside(manifest.assetRevision, stagingRoot() / "model")) {
        return "assetRevision";
    }
    if (!directlyInside(manifest.installDirectoryName,
                        categoryDirectory(manifest.storageCategory))) {
        return "installDirectoryName";
    }
    return std::nullopt;
}

void ModelStorePaths::migrateOwnedLegacyInstall(const ModelManifest& manifest) const {
    const fs::path models = normalised(modelsRoot());
    const fs::path legacy = normalised(modelsRoot() / manifest.installDirectoryName);
    const fs::path target = normalised(installedDirectory(manifest));
    if (legacy == target) {
        return;
    }
    // The names come from manifests, which the install queue keeps on disk: never move a folder
    // from or to a place outside the models folder.
    if (!isStrictlyInside(legacy, models) || !isStrictlyInside(target, models)) {
        throw std::system_error(EINVAL, std::generic_category(),
                                "Install folder name leaves the models folder");
    }
    if (!itemExists(legacy) || itemExists(target)) {
        return;
    }
    fs::create_directories(target.parent_path());
    fs::rename(legacy, target);
}

} // namespace vell

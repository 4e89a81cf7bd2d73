// ModelInstaller: staging reuse, pruning and disk space.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"

#include <cerrno>
#include <set>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vell {

namespace fs = std::filesystem;

namespace {

fs::path standardised(const fs::path& path) {
    fs::path result = path.lexically_normal();
    if (!result.has_filename() && result.has_relative_path()) {
        result = result.parent_path();
    }
    return result;
}

// Entries of a folder; `withHidden` false leaves out names starting with '.'. Empty when the
// folder cannot be listed.
std::vector<fs::path> entries(const fs::path& folder, bool withHidden) {
    std::vector<fs::path> result;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (withHidden || !name.starts_with('.')) {
            result.push_back(it->path());
        }
    }
    if (error) {
        result.clear();
    }
    return result;
}

bool errnoMeansDiskFull(std::int64_t code) {
    return code == ENOSPC || code == EDQUOT;
}

} // namespace

std::int64_t ModelInstaller::stagedByteCount(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return 0;
    }
    return static_cast<std::int64_t>(info.st_size);
}

bool ModelInstaller::fileAt(const fs::path& path, std::int64_t size) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && static_cast<std::int64_t>(info.st_size) == size;
}

std::optional<fs::path> ModelInstaller::matchingInstallFolder(const ModelManifest& manifest) const {
    const fs::path live = paths_.installedDirectory(manifest);
    const auto marker = InstallMarker::read(live);
    if (!marker || !marker->identifiesAssets(manifest) || marker->matches(manifest)) {
        return std::nullopt;
    }
    return live;
}

std::int64_t ModelInstaller::reusableInstalledByteCount(const ModelManifest& manifest,
                                                        const fs::path& staging) const {
    const auto live = matchingInstallFolder(manifest);
    if (!live) {
        return 0;
    }
    std::int64_t total = 0;
    for (const auto& file : manifest.files) {
        const auto staged = IntegrityVerifier::fileLocation(staging, file.path);
        const auto installed = IntegrityVerifier::fileLocation(*live, file.path);
        if (staged && installed && stagedByteCount(*staged) < 1 &&
            stagedByteCount(staged->string() + ".part") == 0 && fileAt(*installed, file.byteSize)) {
            total += file.byteSize;
        }
    }
    return total;
}

std::int64_t ModelInstaller::seedStagingFromMatchingInstall(const ModelManifest& manifest,
                                                            const fs::path& staging) const {
    const auto live = matchingInstallFolder(manifest);
    if (!live) {
        return 0;
    }
    std::int64_t linked = 0;
    for (const auto& file : manifest.files) {
        const auto staged = IntegrityVerifier::fileLocation(staging, file.path);
        const auto installed = IntegrityVerifier::fileLocation(*live, file.path);
        if (!staged || !installed || stagedByteCount(*staged) >= 1 ||
            stagedByteCount(staged->string() + ".part") != 0 ||
            !fileAt(*installed, file.byteSize)) {
            continue;
        }
        std::error_code error;
        fs::create_directories(staged->parent_path(), error);
        if (error) {
            continue;
        }
        // A staged file that exists but is empty stands in the way of the link.
        ::unlink(staged->c_str());
        if (::link(installed->c_str(), staged->c_str()) != 0) {
            continue;
        }
        linked += file.byteSize;
    }
    return linked;
}

std::int64_t ModelInstaller::allocatedSize(const fs::path& path) {
    struct stat top {};
    if (::lstat(path.c_str(), &top) != 0) {
        return 0;
    }
    auto sizeOf = [](const struct stat& info) -> std::int64_t {
        // Linux always reports the allocated blocks (none for a hole or an empty file).
        return S_ISREG(info.st_mode) ? static_cast<std::int64_t>(info.st_blocks) * 512 : 0;
    };
    if (!S_ISDIR(top.st_mode)) {
        return sizeOf(top);
    }
    std::int64_t total = 0;
    std::error_code error;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, error);
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        struct stat info {};
        if (::lstat(it->path().c_str(), &info) == 0) {
            total += sizeOf(info);
        }
    }
    return total;
}

bool ModelInstaller::isDiskFull(const std::exception_ptr& error) {
    std::exception_ptr current = error;
    for (int examined = 0; current && examined < 8; ++examined) {
        std::exception_ptr nested;
        try {
            std::rethrow_exception(current);
        } catch (const std::exception& failure) {
            if (const auto view = platformErrorView(failure);
                view && view->domain == PlatformError::errnoDomain &&
                errnoMeansDiskFull(view->code)) {
                return true;
            }
            if (const auto* inner = dynamic_cast<const std::nested_exception*>(&failure)) {
                nested = inner->nested_ptr();
            }
        } catch (...) {
            return false;
        }
        current = nested;
    }
    return false;
}

void ModelInstaller::discardObsoleteStaging(const std::vector<ModelManifest>& queued,
                                            const ManifestsByID& currentManifests) const {
    const fs::path root = standardised(paths_.stagingRoot());
    for (const auto& manifest : queued) {
        const auto current = currentManifests.find(manifest.modelID);
        if (current != currentManifests.end() &&
            current->second.assetRevision == manifest.assetRevision &&
            current->second.storageCategory == manifest.storageCategory) {
            continue;
        }
        const fs::path folder = standardised(paths_.stagingDirectory(manifest));
        if (nameFailure(manifest) || !isStrictlyInside(folder, root)) {
            log("install_staging_cleanup_refused",
                "model=" + manifest.modelID + " reason=outside-root");
            continue;
        }
        std::error_code error;
        if (fs::symlink_status(folder, error).type() == fs::file_type::not_found) {
            continue;
        }
        fs::remove_all(folder, error);
        log(error ? "install_staging_prune_failed" : "install_staging_pruned",
            "model=" + manifest.modelID + " rev=" + manifest.assetRevision);
    }
}

void ModelInstaller::discardAbandonedStaging(const std::vector<ModelManifest>& preserving) const {
    const fs::path root = standardised(paths_.stagingRoot());
    std::set<fs::path> preserved;
    for (const auto& manifest : preserving) {
        preserved.insert(standardised(paths_.stagingDirectory(manifest)));
    }
    for (const auto& modelFolder : entries(root, false)) {
        for (const auto& entry : entries(modelFolder, false)) {
            const fs::path path = standardised(entry);
            if (!preserved.contains(path) && isStrictlyInside(path, root)) {
                std::error_code ignored;
                fs::remove_all(path, ignored);
            }
        }
        if (entries(modelFolder, true).empty() && isStrictlyInside(modelFolder, root)) {
            std::error_code ignored;
            fs::remove(modelFolder, ignored);
        }
    }
}

} // namespace vell

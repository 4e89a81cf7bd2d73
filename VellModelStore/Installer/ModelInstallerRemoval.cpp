// ModelInstaller: removing a model and the leftovers of the retired text model.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include <algorithm>
#include <system_error>

namespace vell {

namespace fs = std::filesystem;

namespace {

bool itemExists(const fs::path& path) {
    std::error_code error;
    return fs::symlink_status(path, error).type() != fs::file_type::not_found && !error;
}

} // namespace

Task<ModelRemovalResult> ModelInstaller::remove(ModelManifest manifest) {
    co_await resumeOn(executor_);
    std::string modelID = manifest.modelID;
    const bool stopped = co_await withdraw(std::move(modelID));
    (void)stopped;
    if (nameFailure(manifest)) {
        // Folders named by a damaged manifest are not this model's: delete nothing.
        log("install_remove_refused", "model=" + manifest.modelID + " reason=unsafe-name");
        co_return ModelRemovalResult{0, 1};
    }
    co_return removeItems({paths_.installedDirectory(manifest), paths_.stagingDirectory(manifest),
                           paths_.rollbackDirectory(manifest)});
}

ModelRemovalResult ModelInstaller::removeRetiredTextModelArtifacts() const {
    const fs::path models = paths_.modelsRoot().lexically_normal();
    const std::string directory(retiredTextModelDirectoryName);
    return removeItems({models / directory, models / "Language" / directory,
                        models / ".previous" / directory,
                        models / ".staging" / std::string(retiredTextModelID)});
}

ModelRemovalResult ModelInstaller::removeItems(const std::vector<fs::path>& items) const {
    ModelRemovalResult result;
    const fs::path models = paths_.modelsRoot();
    for (const auto& item : items) {
        if (!isStrictlyInside(item, models) || !itemExists(item)) {
            continue;
        }
        const std::int64_t size = allocatedSize(item);
        std::error_code error;
        fs::remove_all(item, error);
        if (error && itemExists(item)) {
            ++result.failedItemCount;
        } else {
            result.removedBytes += size;
        }
    }
    return result;
}

} // namespace vell

// ModelInstaller: whether a model can be installed on this machine now.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellModelStore/Integrity/IntegrityVerifier.hpp"

#include <algorithm>

namespace vell {

std::optional<ModelStoreError>
ModelInstaller::platformFailure(const ModelManifest& manifest) const {
    return vell::platformFailure(manifest, host_);
}

std::optional<ModelStoreError> ModelInstaller::nameFailure(const ModelManifest& manifest) const {
    const std::optional<std::string> field = paths_.unsafeNameField(manifest);
    if (!field) {
        return std::nullopt;
    }
    const std::string& value = *field == "modelID"         ? manifest.modelID
                               : *field == "assetRevision" ? manifest.assetRevision
                                                           : manifest.installDirectoryName;
    return ModelStoreError(ModelStoreError::ModelUnsupported{
        manifest.modelID, "The model's manifest is damaged: its " + *field + " \"" + value +
                              "\" is not a plain folder name."});
}

std::optional<ModelStoreError>
ModelInstaller::preconditionFailure(const ModelManifest& manifest) const {
    if (auto failure = nameFailure(manifest)) {
        return failure;
    }
    if (auto failure = platformFailure(manifest)) {
        return failure;
    }
    const auto staging = paths_.stagingDirectory(manifest);
    std::int64_t staged = 0;
    for (const auto& file : manifest.files) {
        const auto location = IntegrityVerifier::fileLocation(staging, file.path);
        if (!location) {
            continue;
        }
        std::int64_t size = stagedByteCount(*location);
        if (size < 1) {
            size = stagedByteCount(location->string() + ".part");
        }
        staged += size;
    }
    const std::int64_t reusable = reusableInstalledByteCount(manifest, staging);
    const std::int64_t remaining =
        std::max<std::int64_t>(manifest.totalByteSize() - staged - reusable, 0);
    const std::int64_t required = remaining + manifest.specializationByteBudget;
    const std::int64_t available = availableBytes();
    if (available < required) {
        return ModelStoreError(ModelStoreError::InsufficientDisk{required, available});
    }
    return std::nullopt;
}

} // namespace vell

#pragma once

// What the model-selection members ask of the model store: the availability center's install,
// repair, cancellation and removal operations, its manifests and where a model is installed.
// Main thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class ModelAvailabilityCenter;

struct ModelRemovalOutcome {
    std::int64_t removedBytes = 0;
    std::int64_t failedItemCount = 0;
};

class ModelStoreAccess {
public:
    virtual ~ModelStoreAccess() = default;

    virtual ModelAvailabilityMap availability() const = 0;
    virtual std::optional<ModelManifest> manifest(const std::string& modelID) const = 0;
    // The model's install folder; absent without a manifest.
    virtual std::optional<std::filesystem::path>
    installFolder(const std::string& modelID) const = 0;
    // Starts or joins the install with its coupled resources; false when it cannot.
    virtual bool install(const std::string& modelID) = 0;
    // True when a repair started or an install or repair already runs.
    virtual bool repairAfterLoadFailure(const std::string& modelID) = 0;
    virtual void cancelInstall(const std::string& modelID) = 0;
    // Reconciled at once once the center has started.
    virtual void setAutomaticInstallDesired(bool desired, const std::string& modelID) = 0;
    virtual void setPrimaryModel(const std::string& modelID) = 0;
    // False without a manifest or while a removal of the model runs.
    virtual bool beginRemoval(const std::string& modelID) = 0;
    // Always ends the removal mark.
    virtual Task<ModelRemovalOutcome> removeDownloadedModel(std::string modelID) = 0;

    bool isInstalled(const std::string& modelID) const {
        return availability().state(modelID).isInstalled();
    }
    // The manifest names the tensor-library runtime (an absent runtime does not).
    bool runsOnTensorLibrary(const std::string& modelID) const;
};

std::shared_ptr<ModelStoreAccess> makeCenterStoreAccess(std::shared_ptr<ModelAvailabilityCenter>);

} // namespace vell

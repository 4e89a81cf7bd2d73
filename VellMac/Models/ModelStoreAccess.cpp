#include "VellMac/Models/ModelStoreAccess.hpp"

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

namespace vell {

bool ModelStoreAccess::runsOnTensorLibrary(const std::string& modelID) const {
    const auto found = manifest(modelID);
    return found && found->runtimeKind == ModelRuntimeKind::mlx;
}

namespace {

class CenterStoreAccess final : public ModelStoreAccess {
public:
    explicit CenterStoreAccess(std::shared_ptr<ModelAvailabilityCenter> center)
        : center_(std::move(center)) {}

    ModelAvailabilityMap availability() const override { return center_->availability.value(); }
    std::optional<ModelManifest> manifest(const std::string& modelID) const override {
        return center_->manifest(modelID);
    }
    std::optional<std::filesystem::path> installFolder(const std::string& modelID) const override {
        const auto found = center_->manifest(modelID);
        if (!found) {
            return std::nullopt;
        }
        return center_->paths().installedDirectory(*found);
    }
    bool install(const std::string& modelID) override { return center_->install(modelID); }
    bool repairAfterLoadFailure(const std::string& modelID) override {
        return center_->repairAfterLoadFailure(modelID);
    }
    void cancelInstall(const std::string& modelID) override { center_->cancelInstall(modelID); }
    void setAutomaticInstallDesired(bool desired, const std::string& modelID) override {
        center_->setAutomaticInstallDesired(desired, modelID);
    }
    void setPrimaryModel(const std::string& modelID) override { center_->setPrimaryModel(modelID); }
    bool beginRemoval(const std::string& modelID) override {
        return center_->beginRemoval(modelID);
    }
    Task<ModelRemovalOutcome> removeDownloadedModel(std::string modelID) override {
        const ModelRemovalResult result =
            co_await center_->removeDownloadedModel(std::move(modelID));
        co_return ModelRemovalOutcome{result.removedBytes, result.failedItemCount};
    }

private:
    std::shared_ptr<ModelAvailabilityCenter> center_;
};

} // namespace

std::shared_ptr<ModelStoreAccess>
makeCenterStoreAccess(std::shared_ptr<ModelAvailabilityCenter> center) {
    return std::make_shared<CenterStoreAccess>(std::move(center));
}

} // namespace vell

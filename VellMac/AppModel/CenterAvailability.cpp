#include "VellMac/AppModel/CenterAvailability.hpp"

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

namespace vell {
namespace {

class CenterAvailability final : public AppModelAvailability {
public:
    explicit CenterAvailability(std::shared_ptr<ModelAvailabilityCenter> center)
        : center_(std::move(center)) {}

    void setRunPendingJobs(std::function<void()> hook) override {
        center_->setRunPendingJobs(std::move(hook));
    }
    Subscription
    subscribeAvailability(std::function<void(const ModelAvailabilityMap&)> callback) override {
        return center_->availability.subscribe(std::move(callback), true);
    }
    ModelAvailabilityMap availability() const override { return center_->availability.value(); }
    void setAutomaticInstallDesired(bool desired, const std::string& modelID) override {
        center_->setAutomaticInstallDesired(desired, modelID);
    }
    void start(bool launchedByLoginItem) override { center_->start(launchedByLoginItem); }
    void ensureInstalledOnLaunch(const std::string& modelID) override {
        center_->ensureInstalledOnLaunch(modelID);
    }
    void setPrimaryModel(const std::string& modelID) override { center_->setPrimaryModel(modelID); }
    void warmOnLaunch(const std::string& modelID) override { center_->warmOnLaunch(modelID); }

private:
    std::shared_ptr<ModelAvailabilityCenter> center_;
};

} // namespace

std::shared_ptr<AppModelAvailability>
makeCenterAvailability(std::shared_ptr<ModelAvailabilityCenter> center) {
    return std::make_shared<CenterAvailability>(std::move(center));
}

} // namespace vell

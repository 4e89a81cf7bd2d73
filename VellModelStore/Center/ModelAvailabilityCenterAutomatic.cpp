// Models fetched without an explicit request: the ones needed at every launch, the coupled
// resources of the selected recognition model, and models wished installed or absent.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Registry/AvailabilityRegistry.hpp"

namespace vell {

void ModelAvailabilityCenter::ensureInstalledOnLaunch(const std::string& modelID) {
    if (!manifests_.contains(modelID) || requiredInstallDecisionTasks_.contains(modelID)) {
        return;
    }
    requiredInstallDecisionTasks_[modelID] =
        spawn(main_, requiredInstallDecision(shared_from_this(), initialScan_, modelID));
}

Task<void> ModelAvailabilityCenter::requiredInstallDecision(Self self,
                                                            std::optional<TaskHandle<void>> scan,
                                                            std::string modelID) {
    if (scan) {
        co_await scan->value();
    }
    // The registry's own map: the published one may not have caught up with the scan yet.
    const ModelAvailabilityMap snapshot = co_await self->actors_.registry->snapshot();
    const bool present = snapshot.state(modelID).isInstalled();
    self->requiredInstallDecisionTasks_.erase(modelID);
    if (!present) {
        self->install(modelID);
    }
}

void ModelAvailabilityCenter::setPrimaryModel(const std::optional<std::string>& modelID) {
    if (modelID == primaryModelID_) {
        return;
    }
    primaryModelID_ = modelID;
    const ModelAvailabilityMap current = availability.value();
    if (modelID && isInstalledIn(current, *modelID)) {
        installMissingCoupledResources(current);
    }
    availability.set(current);
    ambient.set(summarize(current, manifests_, primaryModelID_, environment_.descriptor));
}

void ModelAvailabilityCenter::setAutomaticInstallDesired(bool desired, const std::string& modelID) {
    automaticInstallDesires_[modelID] = desired;
    if (didStart_) {
        reconcileAutomaticInstall(modelID);
    }
}

void ModelAvailabilityCenter::reconcileAutomaticInstall(const std::string& modelID) {
    if (automaticInstallReconciliationTasks_.contains(modelID)) {
        return;
    }
    automaticInstallReconciliationTasks_[modelID] =
        spawn(main_, reconciliation(weak_from_this(), modelID));
}

Task<void> ModelAvailabilityCenter::reconciliation(Weak weak, std::string modelID) {
    auto wish = [&](const Self& self) {
        const auto found = self->automaticInstallDesires_.find(modelID);
        return found != self->automaticInstallDesires_.end() && found->second;
    };
    if (!weak.lock()) {
        co_return;
    }
    while (!isCancelled()) {
        bool actedOn = false;
        {
            const Self self = weak.lock();
            if (!self)
                co_return;
            actedOn = wish(self);
        }
        if (actedOn) {
            const Self self = weak.lock();
            if (!self)
                co_return;
            self->install(modelID);
        } else {
            std::optional<TaskHandle<void>> running;
            std::optional<TaskHandle<void>> cancellation;
            {
                const Self self = weak.lock();
                if (!self)
                    co_return;
                if (const auto found = self->installTasks_.find(modelID);
                    found != self->installTasks_.end()) {
                    running = found->second;
                }
                self->cancelInstall(modelID);
                cancellation = self->pendingInstallCancellation_;
            }
            if (cancellation)
                co_await cancellation->value();
            if (running)
                co_await running->value();
        }
        const Self self = weak.lock();
        if (!self)
            co_return;
        if (wish(self) == actedOn) {
            break;
        }
    }
    if (const Self self = weak.lock()) {
        self->automaticInstallReconciliationTasks_.erase(modelID);
    }
}

} // namespace vell

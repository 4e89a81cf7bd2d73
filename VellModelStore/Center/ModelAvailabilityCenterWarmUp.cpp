// Warming at launch and on request: one decision and one warm-up at a time, the model before
// its coupled resources; only models the platform's own engine loads are warmed here.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

namespace vell {

void ModelAvailabilityCenter::warmOnLaunch(const std::string& modelID) {
    std::vector<ModelManifest> order;
    try {
        order = ModelManifestCatalog::installationOrder(modelID, manifests_);
    } catch (const std::exception&) {
        return;
    }
    std::vector<ModelManifest> kept;
    for (auto& manifest : order) {
        if (isWarmedHere(manifest) && !warmDecisionTasks_.contains(manifest.modelID)) {
            kept.push_back(std::move(manifest));
        }
    }
    if (kept.empty()) {
        return;
    }
    const UUID generation = UUID::random();
    const TaskHandle<void> task =
        spawn(main_, warmDecisionLoop(shared_from_this(), kept, generation));
    for (const auto& manifest : kept) {
        warmDecisionTasks_[manifest.modelID] = task;
        warmDecisionTaskGenerations_[manifest.modelID] = generation;
    }
}

Task<void> ModelAvailabilityCenter::warmDecisionLoop(Self self, std::vector<ModelManifest> kept,
                                                     UUID generation) {
    if (self->initialScan_) {
        const TaskHandle<void> scan = *self->initialScan_;
        co_await scan.value();
    }
    for (const auto& manifest : kept) {
        if (isCancelled()) {
            break;
        }
        const ModelAvailabilityMap snapshot = co_await self->actors_.registry->snapshot();
        const bool installed = snapshot.state(manifest.modelID).isInstalled();
        const WarmDecision decision =
            co_await self->actors_.warmer->decide(manifest, installed, self->launchedByLoginItem_);
        if (decision.shouldWarm) {
            if (auto request = self->scheduleWarm(manifest.modelID, decision.reason)) {
                co_await request->value();
            }
        } else {
            self->log("warm_skipped", "model=" + manifest.modelID +
                                          " reason=" + std::string(rawValue(decision.reason)));
        }
        self->finishWarmDecisionModel(manifest.modelID, generation);
    }
    for (const auto& manifest : kept) {
        self->finishWarmDecisionModel(manifest.modelID, generation);
    }
}

std::optional<TaskHandle<void>> ModelAvailabilityCenter::scheduleWarm(const std::string& modelID,
                                                                      WarmReason reason) {
    const auto found = manifests_.find(modelID);
    if (found == manifests_.end() || !isWarmedHere(found->second)) {
        return std::nullopt;
    }
    if (const auto running = warmTasks_.find(modelID); running != warmTasks_.end()) {
        return running->second;
    }
    const UUID generation = UUID::random();
    const TaskHandle<void> task =
        spawn(main_, warmRequest(shared_from_this(), found->second, reason, generation));
    warmTasks_[modelID] = task;
    warmTaskGenerations_[modelID] = generation;
    return task;
}

Task<void> ModelAvailabilityCenter::warmRequest(Self self, ModelManifest manifest,
                                                WarmReason reason, UUID generation) {
    std::exception_ptr failure;
    try {
        (void)co_await self->actors_.warmer->warm(manifest, reason);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (const auto cause = AppFailureClassifier::cause(failure)) {
            self->report(DiagnosticFailure::Stage::load, *cause, manifest.modelID);
        }
    }
    self->finishWarmTask(manifest.modelID, generation);
}

void ModelAvailabilityCenter::finishWarmTask(const std::string& modelID, const UUID& generation) {
    const auto stored = warmTaskGenerations_.find(modelID);
    if (stored == warmTaskGenerations_.end() || stored->second != generation) {
        return;
    }
    warmTasks_.erase(modelID);
    warmTaskGenerations_.erase(stored);
    callRunPendingJobs();
}

void ModelAvailabilityCenter::finishWarmDecisionModel(const std::string& modelID,
                                                      const UUID& generation) {
    const auto stored = warmDecisionTaskGenerations_.find(modelID);
    if (stored == warmDecisionTaskGenerations_.end() || stored->second != generation) {
        return;
    }
    warmDecisionTasks_.erase(modelID);
    warmDecisionTaskGenerations_.erase(stored);
}

} // namespace vell

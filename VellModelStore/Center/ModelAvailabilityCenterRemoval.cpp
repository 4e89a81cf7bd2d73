// Stopping, repairing and removing models. A coupled resource goes with its model only when no
// other model that is installed or being installed still needs it.

#include "VellModelStore/Center/ModelAvailabilityCenter.hpp"

#include "VellModelStore/Install/InstalledAssetInspector.hpp"
#include "VellModelStore/Registry/AvailabilityRegistry.hpp"
#include "VellModelStore/Warmer/ModelWarmer.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <algorithm>

namespace vell {

namespace {

// An install event the center itself reports to the registry for a model.
ModelAvailabilityEvent installEvent(const std::string& modelID, std::string assetRevision,
                                    UUID correlationID, InstallEvent::Kind kind) {
    InstallEvent event;
    event.modelID = modelID;
    event.assetRevision = std::move(assetRevision);
    event.correlationID = correlationID;
    event.kind = std::move(kind);
    return ModelAvailabilityEvent::install(std::move(event));
}

} // namespace

std::set<std::string>
ModelAvailabilityCenter::orphanedCoupledResourceModelIDs(const std::string& modelID) const {
    std::set<std::string> resources;
    try {
        resources = ModelManifestCatalog::coupledResourceModelIDs(modelID, manifests_);
    } catch (const std::exception&) {
        return {};
    }
    const ModelAvailabilityMap current = availability.value();
    for (const auto& [other, manifest] : manifests_) {
        if (other == modelID || !(isInstalledIn(current, other) || installTasks_.contains(other))) {
            continue;
        }
        try {
            for (const auto& kept :
                 ModelManifestCatalog::coupledResourceModelIDs(other, manifests_)) {
                resources.erase(kept);
            }
        } catch (const std::exception&) {
        }
    }
    return resources;
}

// ---- cancelling ----------------------------------------------------------------------------

void ModelAvailabilityCenter::cancelInstall(const std::string& modelID) {
    std::set<std::string> ids = orphanedCoupledResourceModelIDs(modelID);
    ids.insert(modelID);
    for (const auto& id : ids) {
        if (const auto found = installTasks_.find(id); found != installTasks_.end()) {
            found->second.cancel();
            installTasks_.erase(found);
        }
        installTaskGenerations_.erase(id);
    }
    const std::optional<TaskHandle<void>> previous = pendingInstallCancellation_;
    const UUID generation = UUID::random();
    pendingInstallCancellationGeneration_ = generation;
    pendingInstallCancellation_ =
        spawn(main_, cancellation(shared_from_this(), previous, std::move(ids), generation));
}

Task<void> ModelAvailabilityCenter::cancellation(Self self,
                                                 std::optional<TaskHandle<void>> previous,
                                                 std::set<std::string> ids, UUID generation) {
    if (previous) {
        co_await previous->value();
    }
    for (const auto& id : ids) {
        co_await self->actors_.installer->cancel(id);
        const auto found = self->manifests_.find(id);
        auto wrapped = installEvent(
            id, found == self->manifests_.end() ? std::string() : found->second.assetRevision,
            generation, InstallEvent::Kind::cancelled());
        co_await self->actors_.registry->apply(std::move(wrapped));
    }
    if (self->pendingInstallCancellationGeneration_ == generation) {
        self->pendingInstallCancellation_.reset();
        self->pendingInstallCancellationGeneration_.reset();
    }
}

// ---- repairing -----------------------------------------------------------------------------

bool ModelAvailabilityCenter::repairAfterLoadFailure(const std::string& modelID) {
    const auto found = manifests_.find(modelID);
    if (found == manifests_.end()) {
        return false;
    }
    if (installTasks_.contains(modelID) || repairTasks_.contains(modelID)) {
        return true;
    }
    const std::filesystem::path folder = paths_.categoryDirectory(found->second.storageCategory) /
                                         found->second.installDirectoryName;
    const UUID generation = UUID::random();
    repairTasks_[modelID] =
        spawn(main_, repair(shared_from_this(), found->second, folder, generation));
    repairTaskGenerations_[modelID] = generation;
    return true;
}

// A repair that a removal took over (its entry dropped, its task cancelled) stops at its next
// step, so a model being removed is never put back by its repair.
Task<void> ModelAvailabilityCenter::repair(Self self, ModelManifest manifest,
                                           std::filesystem::path folder, UUID generation) {
    const std::string id = manifest.modelID;
    auto stillOwned = [&] {
        const auto stored = self->repairTaskGenerations_.find(id);
        return !isCancelled() && stored != self->repairTaskGenerations_.end() &&
               stored->second == generation;
    };
    auto finish = [&] {
        if (stillOwned()) {
            self->repairTasks_.erase(id);
            self->repairTaskGenerations_.erase(id);
        }
    };

    co_await self->actors_.warmer->invalidate(id);
    if (!stillOwned())
        co_return;

    auto removeMarker = [manifest, folder]() -> Task<bool> {
        try {
            InstalledAssetInspector::requireVerificationAfterLoadFailure(manifest, folder);
            co_return true;
        } catch (...) {
            co_return false;
        }
    };
    const TaskHandle<bool> removal = spawn(sharedThreadPool(), std::move(removeMarker));
    const bool removed = co_await removal.value();
    if (!stillOwned())
        co_return;

    if (removed) {
        auto wrapped = installEvent(id, manifest.assetRevision, UUID::random(),
                                    InstallEvent::Kind::verifying());
        co_await self->actors_.registry->apply(std::move(wrapped));
        if (!stillOwned())
            co_return;
        finish();
        std::vector<ModelManifest> only{manifest};
        self->attachInstallSequence(std::move(only), true);
    } else {
        const ModelStoreError incomplete(ModelStoreError::IncompleteInstall{});
        auto failed = ModelAvailabilityEvent::loadFailed(id, incomplete);
        co_await self->actors_.registry->apply(std::move(failed));
        self->log("model_repair_failed", "model=" + id + " class=markerInvalidation");
        finish();
    }
}

bool ModelAvailabilityCenter::coupledResourcesNeedRepair(const std::string& modelID) const {
    const ModelAvailabilityMap current = availability.value();
    if (!isInstalledIn(current, modelID)) {
        return false;
    }
    std::set<std::string> resources;
    try {
        resources = ModelManifestCatalog::coupledResourceModelIDs(modelID, manifests_);
    } catch (const std::exception&) {
        return false;
    }
    return std::any_of(resources.begin(), resources.end(), [&](const std::string& resource) {
        const auto kind = current.state(resource).kind();
        return !installTasks_.contains(resource) && !repairTasks_.contains(resource) &&
               (kind == ModelAssetState::Case::failed || kind == ModelAssetState::Case::absent);
    });
}

// ---- removing ------------------------------------------------------------------------------

bool ModelAvailabilityCenter::beginRemoval(const std::string& modelID) {
    if (!manifests_.contains(modelID) || removingModelIDs_.contains(modelID)) {
        return false;
    }
    removingModelIDs_.insert(modelID);
    return true;
}

void ModelAvailabilityCenter::dropTasks(const std::string& modelID) {
    auto drop = [&modelID](auto& tasks) {
        if (const auto found = tasks.find(modelID); found != tasks.end()) {
            found->second.cancel();
            tasks.erase(found);
        }
    };
    drop(installTasks_);
    installTaskGenerations_.erase(modelID);
    drop(repairTasks_);
    repairTaskGenerations_.erase(modelID);
    drop(warmDecisionTasks_);
    warmDecisionTaskGenerations_.erase(modelID);
    drop(warmTasks_);
    warmTaskGenerations_.erase(modelID);
}

Task<ModelRemovalResult> ModelAvailabilityCenter::removeDownloadedModel(std::string modelID) {
    const Self self = shared_from_this();
    if (!manifests_.contains(modelID)) {
        co_return ModelRemovalResult{0, 1};
    }
    const std::set<std::string> orphaned = orphanedCoupledResourceModelIDs(modelID);
    std::vector<std::string> ids{modelID};
    ids.insert(ids.end(), orphaned.begin(), orphaned.end());
    removingModelIDs_.insert(ids.begin(), ids.end());

    ModelRemovalResult totals;
    for (const auto& id : ids) {
        const auto found = manifests_.find(id);
        if (found == manifests_.end()) {
            continue;
        }
        const ModelManifest manifest = found->second;
        dropTasks(id);
        co_await actors_.warmer->invalidate(id);
        const ModelRemovalResult removed = co_await actors_.installer->remove(manifest);
        totals.removedBytes += removed.removedBytes;
        totals.failedItemCount += removed.failedItemCount;
        // The install this removal stopped no longer reports its end to the registry, and a
        // disk observation leaves a download in progress as it is: end it here, or the model
        // would show as downloading for good.
        auto wrapped = installEvent(id, manifest.assetRevision, UUID::random(),
                                    InstallEvent::Kind::cancelled());
        co_await actors_.registry->apply(std::move(wrapped));
    }
    (void)co_await actors_.registry->refreshFromDisk(std::nullopt);
    for (const auto& id : ids)
        removingModelIDs_.erase(id);
    co_return totals;
}

} // namespace vell

#include "VellModelStore/Registry/AvailabilityRegistry.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellModelStore/Install/InstalledAssetInspector.hpp"

namespace vell {

AvailabilityRegistry::AvailabilityRegistry(ModelStorePaths paths, std::shared_ptr<Clock> clock,
                                           OSBuild osBuild)
    : paths_(std::move(paths)), clock_(std::move(clock)), osBuild_(std::move(osBuild)) {
    if (!osBuild_) {
        osBuild_ = [] { return HostEnvironment::current().osBuild; };
    }
}

Task<void> AvailabilityRegistry::registerManifests(std::vector<ModelManifest> manifests) {
    co_await resumeOn(executor_);
    for (auto& manifest : manifests) {
        std::string id = manifest.modelID;
        manifests_.insert_or_assign(std::move(id), std::move(manifest));
    }
}

Task<std::optional<ModelManifest>> AvailabilityRegistry::manifest(std::string modelID) {
    co_await resumeOn(executor_);
    const auto found = manifests_.find(modelID);
    co_return found == manifests_.end() ? std::nullopt
                                        : std::optional<ModelManifest>(found->second);
}

Task<ModelAvailabilityMap> AvailabilityRegistry::snapshot() {
    co_await resumeOn(executor_);
    co_return map_;
}

Task<AsyncStream<ModelAvailabilityMap>> AvailabilityRegistry::updates() {
    co_await resumeOn(executor_);
    auto made = AsyncStream<ModelAvailabilityMap>::make();
    const UUID id = UUID::random();
    made.second.yield(map_);
    continuations_.emplace(id, made.second);
    std::weak_ptr<AvailabilityRegistry> weak = weak_from_this();
    made.second.onTermination([weak, id](StreamTermination) {
        if (auto self = weak.lock()) {
            // The job keeps the registry, so the registry's executor never goes with it queued.
            self->executor_.schedule([self, id] { self->continuations_.erase(id); });
        }
    });
    co_return std::move(made.first);
}

void AvailabilityRegistry::publish() {
    for (const auto& [id, continuation] : continuations_) {
        continuation.yield(map_);
    }
}

Task<void> AvailabilityRegistry::apply(ModelAvailabilityEvent event) {
    co_await resumeOn(executor_);
    ModelAvailabilityMap next = ModelAvailabilityReducer::reduce(map_, event);
    if (next == map_) {
        co_return;
    }
    map_ = std::move(next);
    publish();
}

Task<ModelAvailabilityMap>
AvailabilityRegistry::refreshFromDisk(std::optional<std::vector<std::string>> modelIDs) {
    co_await resumeOn(executor_);
    std::vector<std::string> ids;
    if (modelIDs) {
        ids = std::move(*modelIDs);
    } else {
        for (const auto& [id, manifest] : manifests_)
            ids.push_back(id);
    }
    const Date now(clock_->now());
    for (const auto& id : ids) {
        const auto found = manifests_.find(id);
        if (found == manifests_.end()) {
            continue;
        }
        const auto state = InstalledAssetInspector::assetState(
            found->second, paths_.installedDirectory(found->second));
        map_ = ModelAvailabilityReducer::reduce(map_,
                                                ModelAvailabilityEvent::observed(id, state, now));
    }
    publish();
    co_return map_;
}

Task<void> AvailabilityRegistry::applyWarmed(std::map<std::string, WarmRecord> records) {
    co_await resumeOn(executor_);
    for (const auto& [id, record] : records) {
        const auto found = manifests_.find(id);
        if (found == manifests_.end()) {
            continue;
        }
        const ModelManifest& manifest = found->second;
        const WarmKey current{id, manifest.assetRevision,
                              paths_.installedDirectory(manifest).string(), osBuild_(),
                              std::string(rawValue(manifest.computeUnitsPolicy))};
        if (!(record.key == current) || !map_.state(id).isInstalled()) {
            continue;
        }
        // Named capture: clang before 16 cannot capture a structured binding.
        map_.modify(id, [&warmed = record](ModelAvailability& entry) {
            entry.state = ModelAssetState::warm(warmed.key);
            entry.observedWarmDuration = warmed.observedDuration;
        });
    }
    publish();
}

namespace DeferredFailureClassifier {

ModelStoreError classify(const std::exception_ptr& error) {
    const ModelStoreError unknown(ModelStoreError::Transport{-1, true});
    try {
        std::rethrow_exception(error);
    } catch (const ModelStoreError& failure) {
        return failure;
    } catch (const CancellationError&) {
        return ModelStoreError(ModelStoreError::Cancelled{});
    } catch (const VellError& failure) {
        switch (failure.errorCase()) {
        case VellError::Case::modelUnavailable:
            return ModelStoreError(ModelStoreError::ModelNotLoaded{failure.detail()});
        case VellError::Case::vocabularyFailure:
            if (const auto& vocabulary = failure.vocabularyFailure()) {
                return ModelStoreError(
                    ModelStoreError::ModelUnsupported{vocabulary->modelID, vocabulary->reason});
            }
            return unknown;
        case VellError::Case::recordingTooShort:
        case VellError::Case::noSpeechDetected:
        case VellError::Case::emptyTranscript:
            return ModelStoreError(ModelStoreError::AudioUnusable{failure.errorDescription()});
        default:
            return unknown;
        }
    } catch (...) {
        return unknown;
    }
}

} // namespace DeferredFailureClassifier
} // namespace vell

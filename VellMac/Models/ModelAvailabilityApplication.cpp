// Each availability map of the model store turned into the app model's readiness texts and
// follow-up work; the supporting models after onboarding; removing downloaded models; and the
// memory-pressure release of optional models.

#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelSelectionDetail.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

namespace vell {
namespace {

using modelselection::step;

constexpr double storageDelay = 2.0;

void setEntry(PublishedProperty<std::map<std::string, EngineReadiness>>& property,
              const std::string& modelID, EngineReadiness readiness) {
    auto map = property.get();
    map[modelID] = std::move(readiness);
    property = std::move(map);
}

} // namespace

void ModelSelection::applyAvailability(const ModelAvailabilityMap& map) {
    const auto m = model();
    if (!m) {
        return;
    }
    const std::string cleanupID(ModelManifestCatalog::dictationCleanupModelID);
    for (const auto& [id, entry] : map.entries) {
        const ModelAssetState state = map.state(id);
        if (id == ModelManifestCatalog::voiceActivityModelID) {
            applyVADAvailability(state);
        }
        if (DiarizationModelIDs::all().contains(id)) {
            applyDiarizationAvailability(state, id);
        }
        const bool selected = id == env_.settings.selectedASRModelID.get();
        const bool flagged = asrModelsNeedingAssetRepair.contains(id);
        const auto clearFigures = [&] {
            if (selected) {
                m->modelProgress = std::nullopt;
                m->modelDownloadMetrics = std::nullopt;
            }
        };
        using Case = ModelAssetState::Case;
        switch (state.kind()) {
        case Case::downloading: {
            asrModelsNeedingAssetRepair.erase(id);
            const DownloadProgress download = *state.progress();
            const auto progress = modelselection::downloading(download, "Downloading model files");
            setReadiness(id, EngineReadiness::preparing(progress));
            if (selected) {
                m->modelProgress = progress;
                m->modelDownloadMetrics = ModelDownloadMetrics{
                    download.completedBytes, download.totalBytes, download.bytesPerSecond};
            }
            break;
        }
        case Case::warming: {
            asrModelsNeedingAssetRepair.erase(id);
            const auto progress = step(ModelPreparationPhase::compiling, "Preparing for this Mac");
            setReadiness(id, EngineReadiness::preparing(progress));
            if (selected) {
                m->modelProgress = progress;
                m->modelDownloadMetrics = std::nullopt;
            }
            break;
        }
        case Case::staged: {
            asrModelsNeedingAssetRepair.erase(id);
            const auto progress = step(ModelPreparationPhase::checking, "Checking model files");
            setReadiness(id, EngineReadiness::preparing(progress));
            if (selected) {
                m->modelProgress = progress; // the download figures stay
            }
            break;
        }
        case Case::failed:
            setReadiness(id,
                         EngineReadiness::failed(modelselection::storeErrorText(*state.error())));
            clearFigures();
            break;
        case Case::absent:
            asrModelsNeedingAssetRepair.erase(id);
            setReadiness(id, EngineReadiness::notPrepared());
            break;
        case Case::cold:
        case Case::warm:
            setReadiness(id, flagged ? EngineReadiness::failed(std::string(filesNeedChecking))
                                     : EngineReadiness::ready());
            clearFigures();
            if (selected) {
                m->modelPreparationStartedAt = std::nullopt;
            }
            if (!flagged) {
                proactivelyLoadASRIfNeeded(id);
            }
            break;
        }
        if (id == cleanupID && cleanupModelRepairInFlight && !flagged) {
            if (state.isBusy()) {
                cleanupModelRepairObservedBusy = true;
            } else if ((state.kind() == Case::cold || state.kind() == Case::warm) &&
                       cleanupModelRepairObservedBusy) {
                cleanupModelRepairInFlight = false;
                cleanupModelRepairObservedBusy = false;
            }
        }
    }
    installPendingCleanupModelIfDependenciesAreInstalled(map);
    if (!map.busyModelIDs().empty()) {
        m->storage().cancelStorageTasks();
        return;
    }
    m->storage().refreshStorageUsage();
    spawn(env_.main, [weak = model_]() -> Task<void> {
        co_await yieldNow();
        if (const auto m = weak.lock()) {
            m->storage().scheduleStorageWorkIfPossible(storageDelay);
        }
    });
}

void ModelSelection::prepareSupportingModels() {
    const auto m = model();
    if (!m) {
        return;
    }
    const std::string vad(ModelManifestCatalog::voiceActivityModelID);
    (void)env_.store->install(vad);
    const auto diarization = env_.settings.selectedDiarizationModelID.get();
    if (diarization) {
        (void)env_.store->install(*diarization);
    }
    if (!stylesAvailableForTranscriptionLanguage()) {
        withdrawCleanupInstallWish();
        return;
    }
    m->pendingCleanupInstallDependencies.reset();
    std::set<std::string> after{env_.settings.selectedASRModelID.get(), vad};
    if (diarization) {
        after.insert(*diarization);
    }
    queueCleanupModelInstall(after, env_.store->availability());
}

bool ModelSelection::canRemoveDownloadedModels() const {
    const auto m = model();
    return m && !m->commandWorkIsActive.get() && captureIsQuiet() &&
           !(env_.analysisRunning && env_.analysisRunning()) && !diarizationTask &&
           !m->storage().storageIsWorking.get();
}

void ModelSelection::removeDownloadedModel(const std::string& modelID) {
    const auto m = model();
    if (!m || !canRemoveDownloadedModels() || !env_.store->manifest(modelID) ||
        !env_.store->beginRemoval(modelID)) {
        return;
    }
    m->storage().storageIsWorking = true;
    m->storage().storageMessage = std::string();
    dropProactiveLoad(modelID);
    std::shared_ptr<ASREngine> recognition;
    std::shared_ptr<DiarizationEngine> diarization;
    std::shared_ptr<DictationCleanupEngine> cleanup;
    if (m->asrEngineResidence && m->asrEngineResidence->modelID == modelID) {
        recognition = std::exchange(m->asrEngineResidence, std::nullopt)->engine;
    }
    if (m->diarizationEngineResidence && m->diarizationEngineResidence->modelID == modelID) {
        diarization = std::exchange(m->diarizationEngineResidence, std::nullopt)->engine;
    }
    if (modelID == ModelManifestCatalog::dictationCleanupModelID) {
        if (m->cleanupEngineResidence && m->cleanupEngineResidence->modelID == modelID) {
            auto taken = std::exchange(m->cleanupEngineResidence, std::nullopt);
            if (taken->preparation) {
                taken->preparation->task.cancel();
            }
            cleanup = taken->engine;
        }
        pendingCleanupModelRepairID.reset();
        cleanupModelRepairInFlight = false;
        cleanupModelRepairObservedBusy = false;
        withdrawCleanupInstallWish();
    }
    if (modelID == ModelManifestCatalog::voiceActivityModelID) {
        m->vadReadiness = EngineReadiness::notPrepared();
    }
    spawn(env_.main,
          [weak = weak_from_this(), recognition, diarization, cleanup, modelID]() -> Task<void> {
              // Every engine lets go of the model before its files are deleted.
              if (recognition) {
                  co_await recognition->releaseResources();
              }
              if (diarization) {
                  co_await diarization->releaseResources();
              }
              if (cleanup) {
                  co_await cleanup->releaseResources();
              }
              std::shared_ptr<ModelStoreAccess> store;
              if (const auto held = weak.lock(); held && held->model()) {
                  store = held->env_.store;
              }
              if (!store) {
                  co_return;
              }
              const ModelRemovalOutcome result = co_await store->removeDownloadedModel(modelID);
              const auto self = weak.lock();
              const auto m = self ? self->model() : nullptr;
              if (!m) {
                  co_return;
              }
              if (!store->isInstalled(modelID)) {
                  setEntry(m->modelReadiness, modelID, EngineReadiness::notPrepared());
                  setEntry(m->diarizationReadiness, modelID, EngineReadiness::notPrepared());
              }
              m->storage().refreshStorageUsage();
              if (result.failedItemCount != 0) {
                  m->storage().storageMessage = std::string(removalFailed);
              } else if (result.removedBytes >= 1) {
                  m->storage().storageMessage =
                      "Removed " + StorageWork::formattedFileSize(result.removedBytes);
              } else {
                  m->storage().storageMessage = std::string();
              }
              m->storage().storageIsWorking = false;
          });
}

void ModelSelection::releaseOptionalModelResourcesForMemoryPressure() {
    const auto m = model();
    if (!m) {
        return;
    }
    if (env_.languageModelMemoryPressure) {
        env_.languageModelMemoryPressure();
    }
    releaseCleanupResourcesNowIfIdle();
    const bool analysis = env_.analysisRunning && env_.analysisRunning();
    if (m->diarizationEngineResidence && m->diarizationEngineResidence->engine &&
        !diarizationTask && !analysis && !m->meetingPhase.get().isBusy()) {
        detail::releaseEngine(env_.main, m->diarizationEngineResidence->engine);
    }
    if (!m->asrEngineResidence || !m->asrEngineResidence->engine) {
        return;
    }
    const std::string id = m->asrEngineResidence->modelID;
    const bool large =
        id == ASRModelIDs::qwen3ASROnePoint7BMLX8Bit || id == ASRModelIDs::cohereTranscribeMLX5Bit;
    const bool inUse = (env_.speechWorkHoldsModel && env_.speechWorkHoldsModel()) ||
                       proactiveASRLoadTasks.contains(id) || m->phase.get().isBusy();
    if (large && !inUse) {
        detail::releaseEngine(env_.main, m->asrEngineResidence->engine);
        setReadiness(id, EngineReadiness::notPrepared());
    }
}

} // namespace vell

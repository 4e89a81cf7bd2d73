// Getting the selected recognition model onto the disk and into memory before it is needed,
// and recovering when an installed model fails to load.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelSelectionDetail.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

namespace vell {
namespace {

const ModelPreparationProgress& checkingProgress() {
    static const ModelPreparationProgress progress =
        modelselection::step(ModelPreparationPhase::checking, "Checking model files");
    return progress;
}

} // namespace

void ModelSelection::prepareSelectedModel() {
    prepareModel(env_.settings.selectedASRModelID.get());
}

void ModelSelection::prepareModel(const std::string& modelID) {
    const auto m = model();
    if (!m) {
        return;
    }
    for (const auto& descriptor : env_.modelDescriptors) {
        if (descriptor.id != modelID) {
            continue;
        }
        if (descriptor.unavailableReason) {
            // Never downloaded where it cannot run.
            m->phase = DictationPhase::failed(*descriptor.unavailableReason);
            record("model_install_refused", "model=" + modelID + " class=modelUnsupported");
            return;
        }
        break;
    }
    if (!env_.store->manifest(modelID)) {
        m->phase = DictationPhase::failed(std::string(modelNotInThisVersion));
        return;
    }
    if (env_.store->runsOnTensorLibrary(modelID) && asrModelsNeedingAssetRepair.contains(modelID)) {
        repairInstalledASRModel(modelID);
        return;
    }
    m->modelPreparationStartedAt = env_.now ? env_.now() : Date::now();
    (void)env_.store->install(modelID);
}

void ModelSelection::proactivelyLoadASRIfNeeded(const std::string& modelID) {
    if (modelID != env_.settings.selectedASRModelID.get() || !env_.store->isInstalled(modelID) ||
        !env_.store->runsOnTensorLibrary(modelID) || proactiveASRLoadTasks.contains(modelID)) {
        return;
    }
    const auto resident = engine(modelID);
    if (!resident) {
        return;
    }
    const UUID generation = UUID::random();
    proactiveASRLoadGenerations[modelID] = generation;
    proactiveASRLoadTasks.insert_or_assign(
        modelID, spawn(env_.main, proactiveLoad(weak_from_this(), resident, generation, modelID)));
}

Task<void> ModelSelection::proactiveLoad(std::weak_ptr<ModelSelection> weak,
                                         std::shared_ptr<ASREngine> engine, UUID generation,
                                         std::string modelID) {
    MainExecutor* main = nullptr;
    if (const auto self = weak.lock()) {
        main = &self->env_.main;
    } else {
        co_return;
    }
    const auto current = [weak, engine, generation, modelID]() -> std::shared_ptr<ModelSelection> {
        const auto self = weak.lock();
        return self && self->isCurrentProactiveASRLoad(modelID, generation, engine) ? self
                                                                                    : nullptr;
    };
    std::exception_ptr failure;
    try {
        checkCancellation();
        // Named first: g++ 12 destroys a closure built inside a co_await expression twice.
        ModelPreparationProgressHandler handler =
            [main, current, modelID](const ModelPreparationProgress& report) {
                main->schedule([current, modelID, report] {
                    if (const auto self = current()) {
                        self->setReadiness(modelID, report.phase == ModelPreparationPhase::ready
                                                        ? EngineReadiness::ready()
                                                        : EngineReadiness::preparing(report));
                    }
                });
            };
        co_await engine->prepare(std::move(handler));
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto self = current()) {
        if (!failure) {
            self->setReadiness(modelID, EngineReadiness::ready());
        } else if (isCancellation(failure)) {
            self->setReadiness(modelID, EngineReadiness::notPrepared());
        } else {
            self->recordASRLoadFailure(modelID, failure);
        }
    }
    if (const auto self = weak.lock()) {
        const auto found = self->proactiveASRLoadGenerations.find(modelID);
        if (found != self->proactiveASRLoadGenerations.end() && found->second == generation) {
            self->proactiveASRLoadGenerations.erase(found);
            self->proactiveASRLoadTasks.erase(modelID);
        }
    }
}

bool ModelSelection::isCurrentProactiveASRLoad(const std::string& modelID, const UUID& generation,
                                               const std::shared_ptr<ASREngine>& engine) const {
    if (modelID != env_.settings.selectedASRModelID.get()) {
        return false;
    }
    const auto found = proactiveASRLoadGenerations.find(modelID);
    if (found == proactiveASRLoadGenerations.end() || found->second != generation) {
        return false;
    }
    const auto m = model();
    return m && m->asrEngineResidence && m->asrEngineResidence->modelID == modelID &&
           m->asrEngineResidence->engine == engine;
}

void ModelSelection::recordASRLoadFailure(const std::string& modelID,
                                          const std::exception_ptr& error) {
    if (!error || isCancellation(error)) {
        return;
    }
    if (env_.store->runsOnTensorLibrary(modelID) && env_.store->isInstalled(modelID)) {
        asrModelsNeedingAssetRepair.insert(modelID);
    }
    setReadiness(modelID, EngineReadiness::failed(modelselection::describe(error)));
    const auto m = model();
    if (m && modelID == env_.settings.selectedASRModelID.get()) {
        m->modelProgress = std::nullopt;
        m->modelDownloadMetrics = std::nullopt;
    }
}

void ModelSelection::dropProactiveLoad(const std::string& modelID) {
    const auto found = proactiveASRLoadTasks.find(modelID);
    if (found != proactiveASRLoadTasks.end()) {
        found->second.cancel();
        proactiveASRLoadTasks.erase(found);
    }
    proactiveASRLoadGenerations.erase(modelID);
}

void ModelSelection::repairInstalledASRModel(const std::string& modelID) {
    const auto m = model();
    if (!m || !m->canSwitchASRModel.get()) {
        return;
    }
    setReadiness(modelID, EngineReadiness::preparing(checkingProgress()));
    const bool selected = modelID == env_.settings.selectedASRModelID.get();
    if (selected) {
        m->modelProgress = checkingProgress();
        m->modelDownloadMetrics = std::nullopt;
    }
    dropProactiveLoad(modelID);
    if (m->asrEngineResidence && m->asrEngineResidence->modelID == modelID) {
        const auto removed = std::exchange(m->asrEngineResidence, std::nullopt);
        if (removed->engine) {
            detail::releaseEngine(env_.main, removed->engine);
        }
    }
    asrModelsNeedingAssetRepair.erase(modelID);
    if (env_.store->repairAfterLoadFailure(modelID)) {
        return;
    }
    asrModelsNeedingAssetRepair.insert(modelID);
    m->modelProgress = std::nullopt;
    setReadiness(modelID, EngineReadiness::failed(std::string(repairUnavailable)));
}

void ModelSelection::cancelModelDownload(const std::string& modelID) {
    if (modelID == ModelManifestCatalog::dictationCleanupModelID) {
        // The center's reconciliation brings the install in line with the withdrawn wish.
        withdrawCleanupInstallWish();
        return;
    }
    env_.store->cancelInstall(modelID);
}

} // namespace vell

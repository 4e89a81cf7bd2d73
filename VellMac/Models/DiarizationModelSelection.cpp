// The speaker-label model: the choice, its resident engine, its readiness from the store's
// state, and a preparation that loads it once to prove it works and releases it again.

#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelSelectionDetail.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <algorithm>

namespace vell {
namespace {

using modelselection::step;

void setDiarizationReadiness(AppModel& model, const std::string& modelID,
                             EngineReadiness readiness) {
    auto map = model.diarizationReadiness.get();
    map[modelID] = std::move(readiness);
    model.diarizationReadiness = std::move(map);
}

bool isReady(const AppModel& model, const std::string& modelID) {
    const auto& map = model.diarizationReadiness.get();
    const auto found = map.find(modelID);
    return found != map.end() && found->second.kind() == EngineReadiness::Case::ready;
}

} // namespace

std::optional<DiarizationModelDescriptor> ModelSelection::selectedDiarizationDescriptor() const {
    const auto& selected = env_.settings.selectedDiarizationModelID.get();
    if (!selected) {
        return std::nullopt;
    }
    for (const auto& descriptor : env_.diarizationDescriptors) {
        if (descriptor.id == *selected) {
            return descriptor;
        }
    }
    return std::nullopt;
}

bool ModelSelection::isDiarizationModelDownloaded(const std::string& modelID) const {
    return env_.store->isInstalled(modelID);
}

bool ModelSelection::canSwitchDiarizationModel() const {
    return captureIsQuiet() && !(env_.analysisRunning && env_.analysisRunning()) &&
           !diarizationTask;
}

void ModelSelection::selectDiarizationModel(const std::optional<std::string>& modelID) {
    const auto m = model();
    if (!m || !canSwitchDiarizationModel()) {
        return;
    }
    if (modelID &&
        std::none_of(env_.diarizationDescriptors.begin(), env_.diarizationDescriptors.end(),
                     [&](const auto& descriptor) { return descriptor.id == *modelID; })) {
        return;
    }
    env_.settings.selectedDiarizationModelID = modelID;
    m->lastSpeakerTurns = {};
    if (modelID) {
        if (const auto resident = diarizationEngine(*modelID)) {
            spawn(env_.main, [weak = weak_from_this(), resident, id = *modelID]() -> Task<void> {
                if (!weak.lock()) {
                    co_return;
                }
                const EngineReadiness readiness = co_await resident->readiness();
                const auto self = weak.lock();
                const auto m = self ? self->model() : nullptr;
                // A probe of an engine that has been replaced meanwhile is stale.
                if (m && m->diarizationEngineResidence &&
                    m->diarizationEngineResidence->engine == resident) {
                    setDiarizationReadiness(*m, id, readiness);
                }
            });
            return;
        }
    }
    if (m->diarizationEngineResidence) {
        const auto removed = std::exchange(m->diarizationEngineResidence, std::nullopt);
        if (removed->engine) {
            detail::releaseEngine(env_.main, removed->engine);
        }
    }
}

std::shared_ptr<DiarizationEngine> ModelSelection::diarizationEngine(const std::string& modelID) {
    const auto m = model();
    if (!m) {
        return nullptr;
    }
    const std::function<std::shared_ptr<DiarizationEngine>()> make =
        [&]() -> std::shared_ptr<DiarizationEngine> {
        const auto& factory = m->diarizationEngineFactory();
        return factory ? factory(modelID, env_.store->installFolder(modelID)) : nullptr;
    };
    return residentEngine(m->diarizationEngineResidence, modelID, make, env_.main);
}

void ModelSelection::applyDiarizationAvailability(const ModelAssetState& state,
                                                  const std::string& modelID) {
    const auto m = model();
    if (!m) {
        return;
    }
    const bool selected = env_.settings.selectedDiarizationModelID.get() == modelID;
    std::optional<ModelPreparationProgress> progress;
    EngineReadiness readiness;
    using Case = ModelAssetState::Case;
    switch (state.kind()) {
    case Case::downloading:
        progress = modelselection::downloading(*state.progress(), "Downloading speaker labels");
        break;
    case Case::warming:
        progress = step(ModelPreparationPhase::compiling, "Preparing speaker labels");
        break;
    case Case::staged:
        progress = step(ModelPreparationPhase::checking, "Checking speaker-label files");
        break;
    case Case::failed:
        readiness = EngineReadiness::failed(modelselection::storeErrorText(*state.error()));
        break;
    case Case::absent:
        break;
    case Case::cold:
    case Case::warm:
        if (isReady(*m, modelID)) {
            readiness = EngineReadiness::ready();
        }
        break;
    }
    if (progress) {
        readiness = EngineReadiness::preparing(*progress);
    }
    setDiarizationReadiness(*m, modelID, std::move(readiness));
    if (selected) {
        m->diarizationProgress = progress;
    }
}

void ModelSelection::prepareSelectedDiarizationModel() {
    const auto m = model();
    if (!m || (env_.analysisRunning && env_.analysisRunning())) {
        return;
    }
    const auto selected = env_.settings.selectedDiarizationModelID.get();
    if (!selected) {
        return;
    }
    const std::string id = *selected;
    const ModelAssetState state = env_.store->availability().state(id);
    if (state.isBusy()) {
        return;
    }
    if (!state.isInstalled()) {
        const auto start =
            step(ModelPreparationPhase::downloading, "Starting speaker-label download");
        m->diarizationProgress = start;
        setDiarizationReadiness(*m, id, EngineReadiness::preparing(start));
        if (!env_.store->install(id)) {
            m->diarizationProgress = std::nullopt;
            setDiarizationReadiness(
                *m, id, EngineReadiness::failed("The speaker-label download is unavailable."));
        }
        return;
    }
    const auto resident = diarizationEngine(id);
    if (!resident) {
        setDiarizationReadiness(
            *m, id, EngineReadiness::failed("The selected diarization adapter is not installed"));
        return;
    }
    const auto check = step(ModelPreparationPhase::checking, "Checking diarization model");
    m->diarizationProgress = check;
    setDiarizationReadiness(*m, id, EngineReadiness::preparing(check));
    diarizationTask = spawn(env_.main, diarizationPreparation(weak_from_this(), resident, id));
}

void ModelSelection::applyDiarizationProgress(const std::string& modelID,
                                              const ModelPreparationProgress& report) {
    const auto m = model();
    if (!m) {
        return;
    }
    const bool ready = report.phase == ModelPreparationPhase::ready;
    if (isReady(*m, modelID) && !ready) {
        return;
    }
    if (ready) {
        m->diarizationProgress = std::nullopt;
        setDiarizationReadiness(*m, modelID, EngineReadiness::ready());
    } else {
        m->diarizationProgress = report;
        setDiarizationReadiness(*m, modelID, EngineReadiness::preparing(report));
    }
}

Task<void> ModelSelection::diarizationPreparation(std::weak_ptr<ModelSelection> weak,
                                                  std::shared_ptr<DiarizationEngine> engine,
                                                  std::string modelID) {
    MainExecutor* main = nullptr;
    if (const auto self = weak.lock()) {
        main = &self->env_.main;
    } else {
        co_return;
    }
    std::exception_ptr failure;
    try {
        // Named first: g++ 12 destroys a closure built inside a co_await expression twice.
        ModelPreparationProgressHandler handler =
            [main, weak, modelID](const ModelPreparationProgress& report) {
                main->schedule([weak, modelID, report] {
                    if (const auto self = weak.lock()) {
                        self->applyDiarizationProgress(modelID, report);
                    }
                });
            };
        co_await engine->prepare(std::move(handler));
    } catch (...) {
        failure = std::current_exception();
    }
    if (const auto self = weak.lock()) {
        if (const auto m = self->model()) {
            m->diarizationProgress = std::nullopt;
            setDiarizationReadiness(*m, modelID,
                                    failure
                                        ? EngineReadiness::failed(modelselection::describe(failure))
                                        : EngineReadiness::ready());
        }
        co_await self->releaseDiarizationResources(modelID, engine);
    }
    if (const auto self = weak.lock()) {
        const bool wasSet = self->diarizationTask.has_value();
        self->diarizationTask.reset();
        const auto m = self->model();
        if (wasSet && m) {
            m->storage().scheduleStorageWorkIfPossible(2.0);
        }
    }
}

Task<void> ModelSelection::releaseDiarizationResources(std::string modelID,
                                                       std::shared_ptr<DiarizationEngine> engine) {
    co_await engine->releaseResources();
    const auto m = model();
    if (!m || !m->diarizationEngineResidence || m->diarizationEngineResidence->modelID != modelID) {
        co_return;
    }
    const auto& map = m->diarizationReadiness.get();
    const auto found = map.find(modelID);
    if (found == map.end() || found->second.kind() != EngineReadiness::Case::failed) {
        setDiarizationReadiness(*m, modelID, EngineReadiness::notPrepared());
    }
    m->diarizationProgress = std::nullopt;
}

} // namespace vell

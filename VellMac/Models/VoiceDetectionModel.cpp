// The voice-detection model's readiness from the store's state, its download and its load.

#include "VellCore/Protocols/StreamingVoiceActivityEngine.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelSelectionDetail.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

namespace vell {
namespace {

using modelselection::step;

const std::string& vadModelID() {
    static const std::string id(ModelManifestCatalog::voiceActivityModelID);
    return id;
}

void show(AppModel& model, std::optional<ModelPreparationProgress> progress,
          EngineReadiness readiness) {
    model.vadProgress = std::move(progress);
    model.vadReadiness = std::move(readiness);
}

void showPreparing(AppModel& model, const ModelPreparationProgress& progress) {
    show(model, progress, EngineReadiness::preparing(progress));
}

} // namespace

bool ModelSelection::isVADModelDownloaded() const {
    return env_.store->isInstalled(vadModelID());
}

void ModelSelection::applyVADAvailability(const ModelAssetState& state) {
    const auto m = model();
    if (!m) {
        return;
    }
    using Case = ModelAssetState::Case;
    switch (state.kind()) {
    case Case::downloading:
        showPreparing(
            *m, modelselection::downloading(*state.progress(), "Downloading voice detection"));
        return;
    case Case::warming:
        showPreparing(*m, step(ModelPreparationPhase::compiling, "Preparing voice detection"));
        return;
    case Case::staged:
        showPreparing(*m, step(ModelPreparationPhase::checking, "Checking voice detection files"));
        return;
    case Case::failed:
        show(*m, std::nullopt,
             EngineReadiness::failed(modelselection::storeErrorText(*state.error())));
        return;
    case Case::absent:
        show(*m, std::nullopt, EngineReadiness::notPrepared());
        return;
    case Case::cold:
    case Case::warm:
        // Installed is not loaded: only a finished load makes it ready.
        m->vadProgress = std::nullopt;
        if (m->vadReadiness.get().kind() != EngineReadiness::Case::ready) {
            m->vadReadiness = EngineReadiness::notPrepared();
        }
        return;
    }
}

void ModelSelection::prepareSpeechDetectionModel() {
    const auto m = model();
    if (!m) {
        return;
    }
    const ModelAssetState state = env_.store->availability().state(vadModelID());
    if (state.isBusy()) {
        return;
    }
    if (!state.isInstalled()) {
        showPreparing(
            *m, step(ModelPreparationPhase::downloading, "Starting voice detection download"));
        if (!env_.store->install(vadModelID())) {
            show(*m, std::nullopt,
                 EngineReadiness::failed("The voice detection download is unavailable."));
        }
        return;
    }
    if (!env_.vadEngine) {
        return;
    }
    showPreparing(*m, step(ModelPreparationPhase::checking, "Checking Silero VAD"));
    spawn(env_.main, [weak = weak_from_this(), engine = env_.vadEngine]() -> Task<void> {
        if (!weak.lock()) {
            co_return;
        }
        MainExecutor& main = weak.lock()->env_.main;
        // Reports may come from any thread and out of order with the result; a late one never
        // takes a loaded engine back to preparing.
        auto apply = [weak](const ModelPreparationProgress& report) {
            const auto self = weak.lock();
            const auto m = self ? self->model() : nullptr;
            if (!m) {
                return;
            }
            if (report.phase == ModelPreparationPhase::ready) {
                show(*m, std::nullopt, EngineReadiness::ready());
            } else if (m->vadReadiness.get().kind() != EngineReadiness::Case::ready) {
                showPreparing(*m, report);
            }
        };
        std::exception_ptr failure;
        try {
            // Named first: g++ 12 destroys a closure built inside a co_await expression twice.
            ModelPreparationProgressHandler handler =
                [&main, apply](const ModelPreparationProgress& report) {
                    main.schedule([apply, report] { apply(report); });
                };
            co_await engine->repair(std::move(handler));
        } catch (...) {
            failure = std::current_exception();
        }
        const auto self = weak.lock();
        const auto m = self ? self->model() : nullptr;
        if (!m) {
            co_return;
        }
        if (failure) {
            show(*m, std::nullopt, EngineReadiness::failed(modelselection::describe(failure)));
        } else {
            show(*m, std::nullopt, EngineReadiness::ready());
        }
    });
}

} // namespace vell

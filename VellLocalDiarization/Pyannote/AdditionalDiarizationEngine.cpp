#include "VellLocalDiarization/Pyannote/AdditionalDiarizationEngine.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellLocalDiarization/Turns/DiarizationPreparation.hpp"
#include "VellLocalDiarization/Turns/SpeakerTurnOrder.hpp"

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using DiarizationPreparation::report;

ModelPreparationProgress readyProgress() {
    return {1.0, ModelPreparationPhase::ready, "Speaker model ready"};
}

VellError refused(const char* text) {
    return VellError::modelUnavailable(text, DiagnosticCause::plain(Reason::expectedOutcome));
}

} // namespace

AdditionalDiarizationEngine::AdditionalDiarizationEngine(DiarizationModelDescriptor descriptor,
                                                         DiarizationBackend backend,
                                                         std::filesystem::path modelDirectory,
                                                         Environment environment)
    : descriptor_(std::move(descriptor)), backend_(backend),
      modelDirectory_(std::move(modelDirectory)), environment_(environment),
      executor_(environment.target) {}

Task<EngineReadiness> AdditionalDiarizationEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<void> AdditionalDiarizationEngine::releaseResources() {
    co_await resumeOn(executor_);
    prepared_.reset();
    readinessState_ = EngineReadiness::notPrepared();
}

Task<std::shared_ptr<platform::OfflineDiarizer>>
AdditionalDiarizationEngine::load(ModelPreparationProgressHandler progress) {
    switch (backend_) {
    case DiarizationBackend::sortformer:
        throw refused(
            "Sortformer is not available until Vell One has a verified install manifest.");
    case DiarizationBackend::pyannoteStreaming:
        throw refused("Streaming diarization is not available until Vell One has a verified "
                      "install manifest.");
    case DiarizationBackend::pyannoteOffline:
        break;
    }
    report(progress, {std::nullopt, ModelPreparationPhase::warming, "Loading offline diarization"});
    std::shared_ptr<platform::OfflineDiarizerModels> models =
        co_await environment_.speech.loadOfflineDiarizerModels(modelDirectory_.parent_path());
    co_return environment_.speech.makeOfflineDiarizer(std::move(models));
}

Task<void> AdditionalDiarizationEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (prepared_) {
        readinessState_ = EngineReadiness::ready();
        report(progress, readyProgress());
        co_return;
    }
    const ModelPreparationProgress checking =
        DiarizationPreparation::checking(descriptor_.displayName);
    readinessState_ = EngineReadiness::preparing(checking);
    report(progress, checking);
    try {
        std::shared_ptr<platform::OfflineDiarizer> diarizer = co_await load(progress);
        prepared_ = std::move(diarizer);
    } catch (const std::exception& error) {
        readinessState_ = EngineReadiness::failed(error.what());
        throw;
    }
    readinessState_ = EngineReadiness::ready();
    report(progress, readyProgress());
}

Task<std::vector<SpeakerTurn>>
AdditionalDiarizationEngine::diarize(DiarizationRequest request,
                                     ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (!prepared_) {
        co_await prepare(progress);
    }
    if (!prepared_) {
        throw VellError::modelUnavailable("The speaker model did not finish preparing.",
                                          DiagnosticCause::plain(Reason::coreMLLoadFailed));
    }
    checkCancellation();
    report(progress, {std::nullopt, ModelPreparationPhase::warming, "Separating speakers"});
    const std::shared_ptr<platform::OfflineDiarizer> diarizer = prepared_;
    const std::vector<platform::OfflineDiarizationSegment> segments =
        co_await diarizer->process(std::filesystem::path(request.audio.fileURL.path()));
    std::vector<SpeakerTurn> turns;
    for (const auto& segment : segments) {
        const auto start = static_cast<double>(segment.startTime);
        const auto end = static_cast<double>(segment.endTime);
        if (start < end) {
            turns.push_back({segment.speakerLabel, start, end});
        }
    }
    sortSpeakerTurns(turns);
    co_return turns;
}

} // namespace vell

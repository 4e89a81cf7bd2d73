#include "VellLocalDiarization/Nemotron/Nemotron3DiarizationEngine.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellLocalDiarization/Turns/DiarizationPreparation.hpp"
#include "VellLocalDiarization/Turns/SpeakerTurnOrder.hpp"

#include <algorithm>
#include <cmath>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;
using DiarizationPreparation::report;

VellError sessionUnavailable() {
    return VellError::modelUnavailable("Speaker session is unavailable.",
                                       DiagnosticCause::plain(Reason::speakerAnalysisFailed));
}

// Runs `cleanUp` when it goes out of scope, however the call ends.
struct SourceCleanUp {
    platform::DiskBackedSampleSource& source;
    ~SourceCleanUp() { source.cleanUp(); }
};

} // namespace

Nemotron3DiarizationEngine::Nemotron3DiarizationEngine(DiarizationModelDescriptor descriptor,
                                                       std::filesystem::path modelDirectory,
                                                       Environment environment)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      environment_(environment), config_(environment.speech.nemotronPreset()),
      resampler_(std::make_unique<NemotronStreamingResampler>(environment.converters)),
      executor_(environment.target) {}

Task<EngineReadiness> Nemotron3DiarizationEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<void> Nemotron3DiarizationEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (diarizer_) {
        readinessState_ = EngineReadiness::ready();
        report(progress, DiarizationPreparation::ready());
        co_return;
    }
    std::function<bool()> isLoaded = [this] { return diarizer_ != nullptr; };
    const bool loadedMeanwhile = co_await DiarizationPreparation::waitForOtherPreparation(
        readinessState_, environment_.clock, std::move(isLoaded));
    if (loadedMeanwhile) {
        report(progress, DiarizationPreparation::ready());
        co_return;
    }
    const ModelPreparationProgress checking =
        DiarizationPreparation::checking(descriptor_.displayName);
    readinessState_ = EngineReadiness::preparing(checking);
    report(progress, checking);

    platform::NemotronConfiguration configuration = environment_.speech.nemotronPreset();
    configuration.modelFileName = "monolithic/" + configuration.modelFileName;
    try {
        std::shared_ptr<platform::NemotronModels> models =
            co_await environment_.speech.loadNemotronModels(configuration, modelDirectory_,
                                                            platform::ComputeUnits::all);
        auto diarizer = environment_.speech.makeNemotronDiarizer(configuration, models);
        config_ = std::move(configuration);
        models_ = std::move(models);
        diarizer_ = std::move(diarizer);
    } catch (const std::exception& error) {
        readinessState_ = EngineReadiness::failed(error.what());
        throw;
    }
    readinessState_ = EngineReadiness::ready();
    report(progress, DiarizationPreparation::ready());
}

void Nemotron3DiarizationEngine::appendAll(
    NemotronSpeakerTurns& turns, const std::vector<platform::DiarizerChunkResult>& results) {
    for (const auto& result : results) {
        turns.append(result.probabilities, result.frameCount, result.speakerCount);
    }
}

Task<std::vector<SpeakerTurn>>
Nemotron3DiarizationEngine::diarize(DiarizationRequest request,
                                    ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (!models_) {
        co_await prepare(progress);
    }
    if (!models_) {
        throw VellError::modelUnavailable("Speaker model is unavailable.",
                                          DiagnosticCause::plain(Reason::coreMLLoadFailed));
    }
    report(progress,
           {std::nullopt, ModelPreparationPhase::warming, "Identifying speakers locally"});
    // A request of its own: the stream's diarizer and turns are left alone.
    auto diarizer = environment_.speech.makeNemotronDiarizer(config_, models_);
    NemotronSpeakerTurns turns;
    auto source =
        environment_.speech.openSampleSource(std::filesystem::path(request.audio.fileURL.path()),
                                             NemotronStreamingResampler::outputRate);
    const SourceCleanUp cleanUp{*source};
    const std::int64_t count = source->sampleCount();
    for (std::int64_t position = 0; position < count;) {
        checkCancellation();
        const std::int64_t n = std::min(count - position, fileBlockSamples);
        std::vector<float> block(static_cast<std::size_t>(n), 0.0F);
        source->copySamples(position, block);
        diarizer->append(block);
        appendAll(turns, diarizer->process());
        position += n;
    }
    appendAll(turns, diarizer->finish());
    turns.finish();
    std::vector<SpeakerTurn> result = turns.completed;
    sortSpeakerTurns(result);
    co_return result;
}

void Nemotron3DiarizationEngine::resetStream() {
    timeline_ = NemotronSourceTimeline{};
    pendingInput_.clear();
    resampler_ = std::make_unique<NemotronStreamingResampler>(environment_.converters);
    turns_ = NemotronSpeakerTurns{};
}

Task<void> Nemotron3DiarizationEngine::beginStreaming(SessionID sessionID) {
    co_await resumeOn(executor_);
    if (!diarizer_) {
        co_await prepare(nullptr);
    }
    if (diarizer_) {
        diarizer_->reset();
    }
    streamingSessionID_ = sessionID;
    resetStream();
}

void Nemotron3DiarizationEngine::flushPendingInput(platform::NemotronDiarizer& into) {
    if (pendingInput_.empty() || !timeline_.sampleRate) {
        return;
    }
    // A failed conversion keeps the pending samples.
    std::vector<float> resampled = resampler_->process(pendingInput_, *timeline_.sampleRate);
    pendingInput_.clear();
    into.append(resampled);
    appendAll(turns_, into.process());
}

Task<std::vector<SpeakerTurn>> Nemotron3DiarizationEngine::consume(MeetingAudioFrame frame) {
    co_await resumeOn(executor_);
    if (!streamingSessionID_ || *streamingSessionID_ != frame.sessionID() || !diarizer_) {
        throw sessionUnavailable();
    }
    checkCancellation();
    const double rate = frame.sampleRate();
    if (!std::isfinite(rate) || rate < 8000 || rate > 384000) {
        throw VellError::modelUnavailable("Speaker audio sample rate is invalid.",
                                          DiagnosticCause::plain(Reason::audioFormatInvalid));
    }
    if (timeline_.sampleRate && *timeline_.sampleRate != rate) {
        // Everything buffered is resampled at the rate it was captured at.
        flushPendingInput(*diarizer_);
    }
    const std::span<const float> samples = frame.samples();
    const auto placement =
        timeline_.place(frame.capturedAt(), rate, static_cast<std::int64_t>(samples.size()));
    const auto block = static_cast<std::int64_t>(rate * 0.5);
    for (std::int64_t silence = placement.silence; silence > 0;) {
        const std::int64_t n = std::min(silence, block);
        pendingInput_.insert(pendingInput_.end(), static_cast<std::size_t>(n), 0.0F);
        if (static_cast<std::int64_t>(pendingInput_.size()) >= block) {
            flushPendingInput(*diarizer_);
        }
        silence -= n;
    }
    const auto kept = samples.subspan(static_cast<std::size_t>(placement.skip));
    pendingInput_.insert(pendingInput_.end(), kept.begin(), kept.end());
    if (static_cast<std::int64_t>(pendingInput_.size()) >= block) {
        flushPendingInput(*diarizer_);
    }
    co_return turns_.currentTurns();
}

Task<std::vector<SpeakerTurn>> Nemotron3DiarizationEngine::finishStreaming(SessionID sessionID) {
    co_await resumeOn(executor_);
    if (!streamingSessionID_ || *streamingSessionID_ != sessionID || !diarizer_) {
        co_return std::vector<SpeakerTurn>{};
    }
    checkCancellation();
    flushPendingInput(*diarizer_);
    appendAll(turns_, diarizer_->finish());
    turns_.finish();
    streamingSessionID_.reset();
    std::vector<SpeakerTurn> result = turns_.completed;
    sortSpeakerTurns(result);
    co_return result;
}

Task<std::optional<double>> Nemotron3DiarizationEngine::settledDuration() {
    co_await resumeOn(executor_);
    if (!streamingSessionID_) {
        co_return std::nullopt;
    }
    co_return turns_.settledDuration();
}

Task<void> Nemotron3DiarizationEngine::releaseResources() {
    co_await resumeOn(executor_);
    models_.reset();
    diarizer_.reset();
    streamingSessionID_.reset();
    resetStream();
    readinessState_ = EngineReadiness::notPrepared();
}

} // namespace vell

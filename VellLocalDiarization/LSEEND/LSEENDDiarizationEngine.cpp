#include "VellLocalDiarization/LSEEND/LSEENDDiarizationEngine.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellLocalDiarization/Turns/DiarizationPreparation.hpp"
#include "VellLocalDiarization/Turns/SpeakerTurnOrder.hpp"

#include <algorithm>
#include <cmath>
#include <string>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

using DiarizationPreparation::report;

ModelPreparationProgress readyProgress() {
    return DiarizationPreparation::ready();
}

VellError sessionUnavailable() {
    return VellError::modelUnavailable("The speaker session is unavailable.",
                                       DiagnosticCause::plain(Reason::speakerAnalysisFailed));
}

std::string describe(const std::exception& error) {
    return error.what();
}

} // namespace

LSEENDDiarizationEngine::LSEENDDiarizationEngine(DiarizationModelDescriptor descriptor,
                                                 std::filesystem::path modelDirectory,
                                                 Environment environment)
    : descriptor_(std::move(descriptor)), modelDirectory_(std::move(modelDirectory)),
      environment_(environment), executor_(environment.target) {}

std::filesystem::path LSEENDDiarizationEngine::modelURL(const std::filesystem::path& directory) {
    return directory / "optimized" / "dih3" / "100ms" / "ls_eend_dih3_100ms.mlmodelc";
}

Task<EngineReadiness> LSEENDDiarizationEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<void> LSEENDDiarizationEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (diarizer_) {
        readinessState_ = EngineReadiness::ready();
        report(progress, readyProgress());
        co_return;
    }
    std::function<bool()> isLoaded = [this] { return diarizer_ != nullptr; };
    const bool loadedMeanwhile = co_await DiarizationPreparation::waitForOtherPreparation(
        readinessState_, environment_.clock, std::move(isLoaded));
    if (loadedMeanwhile) {
        report(progress, readyProgress());
        co_return;
    }
    const ModelPreparationProgress checking =
        DiarizationPreparation::checking(descriptor_.displayName);
    readinessState_ = EngineReadiness::preparing(checking);
    report(progress, checking);
    try {
        auto model = environment_.speech.loadLSEENDModel(modelURL(modelDirectory_),
                                                         platform::ComputeUnits::cpuOnly);
        diarizer_ = environment_.speech.makeLSEENDDiarizer(std::move(model));
    } catch (const std::exception& error) {
        readinessState_ = EngineReadiness::failed(describe(error));
        throw;
    }
    readinessState_ = EngineReadiness::ready();
    report(progress, readyProgress());
}

std::vector<SpeakerTurn> LSEENDDiarizationEngine::turns(const platform::DiarizerTimeline& timeline,
                                                        bool dropEmpty) {
    std::vector<SpeakerTurn> result;
    for (const auto& [slot, segments] : timeline) {
        for (const auto& segment : segments) {
            const auto start =
                static_cast<double>(static_cast<float>(segment.startFrame) * segment.frameDuration);
            const auto end =
                static_cast<double>(static_cast<float>(segment.endFrame) * segment.frameDuration);
            if (dropEmpty && !(start < end)) {
                continue;
            }
            result.push_back({std::to_string(slot), start, end});
        }
    }
    sortSpeakerTurns(result);
    return result;
}

Task<std::vector<SpeakerTurn>>
LSEENDDiarizationEngine::diarize(DiarizationRequest request,
                                 ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (!diarizer_) {
        co_await prepare(progress);
    }
    if (!diarizer_) {
        throw VellError::modelUnavailable("The speaker-identification model did not finish "
                                          "preparing.",
                                          DiagnosticCause::plain(Reason::coreMLLoadFailed));
    }
    checkCancellation();
    report(progress,
           {std::nullopt, ModelPreparationPhase::warming, "Identifying speakers locally"});
    const platform::DiarizerTimeline timeline =
        diarizer_->diarizeFile(std::filesystem::path(request.audio.fileURL.path()));
    checkCancellation();
    co_return turns(timeline, true);
}

Task<void> LSEENDDiarizationEngine::beginStreaming(SessionID sessionID) {
    co_await resumeOn(executor_);
    co_await prepare(nullptr);
    if (diarizer_) {
        diarizer_->reset();
    }
    streamingSessionID_ = sessionID;
    sourceStartedAt_.reset();
    receivedDuration_ = 0;
}

Task<std::vector<SpeakerTurn>> LSEENDDiarizationEngine::consume(MeetingAudioFrame frame) {
    co_await resumeOn(executor_);
    if (!streamingSessionID_ || *streamingSessionID_ != frame.sessionID() || !diarizer_) {
        throw sessionUnavailable();
    }
    checkCancellation();
    const double rate = frame.sampleRate();
    // Refused rather than divided by: such a frame would poison the stream's time axis.
    if (!std::isfinite(rate) || rate <= 0) {
        throw VellError::modelUnavailable("Speaker audio sample rate is invalid.",
                                          DiagnosticCause::plain(Reason::audioFormatInvalid));
    }
    if (!sourceStartedAt_) {
        sourceStartedAt_ = frame.capturedAt();
    }
    const double offset = frame.capturedAt().timeIntervalSince(*sourceStartedAt_);
    std::int64_t gap = std::llround((offset - receivedDuration_) * rate);
    if (gap > 0) {
        const std::vector<float> silence(
            static_cast<std::size_t>(std::min(gap, silenceBlockSamples)), 0.0F);
        while (gap > 0) {
            checkCancellation();
            const std::int64_t n = std::min(gap, silenceBlockSamples);
            diarizer_->processSamples(
                std::span<const float>(silence.data(), static_cast<std::size_t>(n)), rate);
            receivedDuration_ += static_cast<double>(n) / rate;
            gap -= n;
        }
    }
    const std::span<const float> samples = frame.samples();
    const auto count = static_cast<std::int64_t>(samples.size());
    const std::int64_t dropped =
        std::clamp<std::int64_t>(std::llround((receivedDuration_ - offset) * rate), 0, count);
    diarizer_->processSamples(samples.subspan(static_cast<std::size_t>(dropped)), rate);
    receivedDuration_ += static_cast<double>(count - dropped) / rate;
    co_return turns(diarizer_->timeline(), false);
}

Task<std::vector<SpeakerTurn>> LSEENDDiarizationEngine::finishStreaming(SessionID sessionID) {
    co_await resumeOn(executor_);
    if (!streamingSessionID_ || *streamingSessionID_ != sessionID || !diarizer_) {
        co_return std::vector<SpeakerTurn>{};
    }
    checkCancellation();
    diarizer_->finalizeSession();
    std::vector<SpeakerTurn> result = turns(diarizer_->timeline(), false);
    streamingSessionID_.reset();
    co_return result;
}

Task<void> LSEENDDiarizationEngine::releaseResources() {
    co_await resumeOn(executor_);
    diarizer_.reset();
    readinessState_ = EngineReadiness::notPrepared();
}

} // namespace vell

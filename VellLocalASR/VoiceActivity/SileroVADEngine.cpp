#include "VellLocalASR/VoiceActivity/SileroVADEngine.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellLocalASR/Readiness/SettleModelLoad.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellLocalASR/Warmer/CoreMLComputeUnits.hpp"

#include <algorithm>
#include <cmath>

namespace vell {
namespace {

using Reason = DiagnosticCause::Reason;

VellError notPrepared() {
    return VellError::modelUnavailable("Silero VAD did not finish preparing.",
                                       DiagnosticCause::plain(Reason::coreMLLoadFailed));
}

class SileroVADSession final : public StreamingVoiceActivitySession {
public:
    SileroVADSession(std::shared_ptr<platform::VoiceActivityManager> manager,
                     platform::VoiceActivityStreamState state,
                     const SpeechChunkingConfiguration& configuration, Executor& target)
        : speechEndConfirmationSampleCount_(static_cast<std::int64_t>(
              std::ceil(configuration.pauseConfirmationDuration * SileroVADEngine::sampleRate))),
          manager_(std::move(manager)), state_(std::move(state)),
          segmentation_(SileroVADEngine::segmentation(configuration)), executor_(target) {}

    Executor& executor() override { return executor_; }
    std::int64_t sampleRate() const override { return SileroVADEngine::sampleRate; }
    std::int64_t frameSampleCount() const override { return SileroVADEngine::frameSampleCount; }
    std::int64_t speechEndConfirmationSampleCount() const override {
        return speechEndConfirmationSampleCount_;
    }

    Task<StreamingVoiceActivityResult> process(std::vector<float> samples) override {
        co_await resumeOn(executor_);
        if (static_cast<std::int64_t>(samples.size()) != SileroVADEngine::frameSampleCount) {
            throw VellError::meetingCaptureFailure(
                "Silero VAD requires exactly " + std::to_string(SileroVADEngine::frameSampleCount) +
                    " samples per frame.",
                DiagnosticCause::plain(Reason::audioFormatInvalid));
        }
        platform::VoiceActivityStep step =
            co_await manager_->processStreamingFrame(std::move(samples), state_, segmentation_);
        state_ = std::move(step.state);
        StreamingVoiceActivityResult result;
        result.probability = step.probability;
        if (step.event) {
            result.boundary = step.event->kind == platform::VoiceActivityEvent::Kind::speechStart
                                  ? VoiceActivityBoundary::speechStarted
                                  : VoiceActivityBoundary::speechEnded;
            result.sampleIndex = step.event->sampleIndex;
        }
        co_return result;
    }

private:
    const std::int64_t speechEndConfirmationSampleCount_;
    std::shared_ptr<platform::VoiceActivityManager> manager_;
    platform::VoiceActivityStreamState state_;
    const platform::VoiceActivitySegmentation segmentation_;
    SerialExecutor executor_;
};

void report(const ModelPreparationProgressHandler& progress,
            const ModelPreparationProgress& value) {
    if (progress) {
        progress(value);
    }
}

} // namespace

SileroVADEngine::SileroVADEngine(std::filesystem::path modelURL, ComputeUnitsPolicy computeUnits,
                                 Environment environment)
    : modelURL_(std::move(modelURL)), computeUnits_(computeUnits), environment_(environment),
      executor_(environment.target) {}

SileroVADEngine::~SileroVADEngine() {
    if (preparationTask_) {
        preparationTask_->cancel();
    }
}

const VADModelDescriptor& SileroVADEngine::fixedDescriptor() {
    static const VADModelDescriptor descriptor = [] {
        VADModelDescriptor d;
        d.id = std::string(VADModelIDs::sileroV6);
        d.displayName = "Silero VAD v6";
        d.detail = "Local speech detection used to close live transcription chunks after pauses.";
        d.runtime = "On-device \u00b7 Core ML";
        d.frameDuration = 0.256;
        d.approximateDownloadBytes = 2'000'000;
        d.speedRating = 5;
        d.accuracyRating = 5;
        return d;
    }();
    return descriptor;
}

SpeechChunkingConfiguration SileroVADEngine::defaultConfiguration() {
    SpeechChunkingConfiguration c;
    c.minimumContentDuration = 4.0;
    c.pauseConfirmationDuration = 0.75;
    c.longPauseDuration = 1.5;
    c.boundarySearchDuration = 3.0;
    c.speechPadding = 0.1;
    return c;
}

platform::VoiceActivitySegmentation
SileroVADEngine::segmentation(const SpeechChunkingConfiguration& c) {
    platform::VoiceActivitySegmentation s;
    s.minimumSilenceDuration = c.pauseConfirmationDuration;
    s.speechPadding = c.speechPadding;
    return s;
}

Task<EngineReadiness> SileroVADEngine::readiness() {
    co_await resumeOn(executor_);
    co_return readinessState_;
}

Task<void> SileroVADEngine::prepare(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    const ModelPreparationProgress ready{1.0, ModelPreparationPhase::ready, "Silero VAD ready"};
    if (manager_) {
        readinessState_ = EngineReadiness::ready();
        report(progress, ready);
        co_return;
    }
    if (preparationTask_) {
        // Joined: no progress; the starter records a failure.
        const ManagerHandle joined = *preparationTask_;
        std::shared_ptr<platform::VoiceActivityManager> manager = co_await joined.value();
        manager_ = std::move(manager);
        readinessState_ = EngineReadiness::ready();
        co_return;
    }
    const ModelPreparationProgress checking{std::nullopt, ModelPreparationPhase::checking,
                                            "Checking Silero VAD files"};
    readinessState_ = EngineReadiness::preparing(checking);
    report(progress, checking);
    const std::uint64_t generation = ++generation_;
    const ManagerHandle handle =
        spawn(environment_.background, [&speech = environment_.speech, model = modelURL_,
                                        units = CoreMLComputeUnits::mlComputeUnits(computeUnits_)] {
            return speech.loadVoiceActivityManager(model, units);
        });
    preparationTask_ = handle;
    // A repair since the start owns the engine's state then.
    manager_ = co_await settleModelLoad(handle, generation, generation_, preparationTask_,
                                        readinessState_);
    readinessState_ = EngineReadiness::ready();
    report(progress, ready);
}

Task<void> SileroVADEngine::repair(ModelPreparationProgressHandler progress) {
    co_await resumeOn(executor_);
    if (preparationTask_) {
        preparationTask_->cancel();
        preparationTask_.reset();
    }
    ++generation_;
    manager_.reset();
    readinessState_ = EngineReadiness::notPrepared();
    co_await prepare(std::move(progress));
}

Task<void> SileroVADEngine::prepareQuietly() {
    if (!manager_) {
        co_await prepare(nullptr);
    }
    if (!manager_) {
        throw notPrepared();
    }
}

Task<std::shared_ptr<StreamingVoiceActivitySession>> SileroVADEngine::makeSession() {
    co_return co_await makeSession(defaultConfiguration());
}

Task<std::shared_ptr<StreamingVoiceActivitySession>>
SileroVADEngine::makeSession(SpeechChunkingConfiguration configuration) {
    co_await resumeOn(executor_);
    if (!configuration.isValid()) {
        throw VellError::modelUnavailable(
            "Speech boundary settings are invalid.",
            DiagnosticCause::plain(Reason::modelConfigurationInvalid));
    }
    co_await prepareQuietly();
    platform::VoiceActivityStreamState state = manager_->makeStreamState();
    std::shared_ptr<StreamingVoiceActivitySession> session = std::make_shared<SileroVADSession>(
        manager_, std::move(state), configuration, environment_.target);
    co_return session;
}

Task<VoiceActivityResult> SileroVADEngine::analyze(CapturedAudioArtifact audio) {
    co_await resumeOn(executor_);
    co_await prepareQuietly();
    const std::shared_ptr<platform::VoiceActivityManager> manager = manager_;
    const std::vector<platform::VoiceActivityFrame> frames =
        co_await manager->analyzeFile(std::filesystem::path(audio.fileURL.path()));
    VoiceActivityResult result;
    if (frames.empty()) {
        co_return result;
    }
    std::size_t voiced = 0;
    for (const auto& frame : frames) {
        voiced += frame.isVoiceActive ? 1 : 0;
        result.peakLevel = std::max(result.peakLevel, frame.probability);
    }
    result.containsSpeech = voiced > 0;
    result.voicedFraction = static_cast<double>(voiced) / static_cast<double>(frames.size());
    co_return result;
}

} // namespace vell

#pragma once

// Speaker separation of up to eight speakers, overlapping speech included, with the Nemotron 3
// diarization model through the speech engine, for finished recordings and for a meeting's
// system audio while it records. It builds turns itself from the model's per-frame speaker
// probabilities, resamples live audio to 16 kHz itself (a converter kept across blocks), feeds
// the model half a second of source audio at a time, and says how far its live turns are
// settled.
//
// Threading: an actor; `descriptor()` may be read from any thread. The speech engine's calls
// other than the model load are synchronous and run on the engine's executor.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/StreamingDiarizationEngine.hpp"
#include "VellLocalDiarization/Nemotron/NemotronSourceTimeline.hpp"
#include "VellLocalDiarization/Nemotron/NemotronSpeakerTurns.hpp"
#include "VellLocalDiarization/Nemotron/NemotronStreamingResampler.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace vell {

class Nemotron3DiarizationEngine final : public StreamingDiarizationEngine {
public:
    static constexpr std::int64_t fileBlockSamples = 80000; // 5 s at 16 kHz

    struct Environment {
        platform::SpeechEngine& speech;
        platform::AudioSampleRateConverterFactory& converters;
        Executor& target; // under the engine's serial executor
        Clock& clock;     // monotonic; paces a caller waiting for another's preparation
    };

    Nemotron3DiarizationEngine(DiarizationModelDescriptor descriptor,
                               std::filesystem::path modelDirectory, Environment environment);

    Executor& executor() override { return executor_; }
    const DiarizationModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override;
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest request,
                                           ModelPreparationProgressHandler progress) override;
    Task<void> beginStreaming(SessionID sessionID) override;
    Task<std::vector<SpeakerTurn>> consume(MeetingAudioFrame frame) override;
    Task<std::vector<SpeakerTurn>> finishStreaming(SessionID sessionID) override;
    Task<std::optional<double>> settledDuration() override;
    Task<void> releaseResources() override;

    // The configuration the model was loaded with (the preset until then).
    const platform::NemotronConfiguration& config() const { return config_; }

private:
    void resetStream();
    void flushPendingInput(platform::NemotronDiarizer& into);
    static void appendAll(NemotronSpeakerTurns& turns,
                          const std::vector<platform::DiarizerChunkResult>& results);

    const DiarizationModelDescriptor descriptor_;
    const std::filesystem::path modelDirectory_;
    Environment environment_;
    platform::NemotronConfiguration config_;
    std::shared_ptr<platform::NemotronModels> models_;
    std::shared_ptr<platform::NemotronDiarizer> diarizer_;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    std::optional<SessionID> streamingSessionID_;
    NemotronSourceTimeline timeline_;
    std::vector<float> pendingInput_;
    std::unique_ptr<NemotronStreamingResampler> resampler_;
    NemotronSpeakerTurns turns_;
    SerialExecutor executor_;
};

} // namespace vell

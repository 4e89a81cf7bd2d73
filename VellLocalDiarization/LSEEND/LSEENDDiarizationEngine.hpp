#pragma once

// Speaker separation with the LS-EEND model (DIHARD3, 100 ms step) through the speech engine,
// for finished recordings and for a meeting's system audio while it records. Live frames are
// placed by capture time on one continuous signal that starts at the stream's first frame:
// missing time becomes silence and audio covered twice is fed once. Frames whose sample rate
// is not a positive finite number are refused before they touch the stream.
//
// Threading: an actor; `descriptor()` may be read from any thread. The speech engine's calls
// are synchronous and run on the engine's executor.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/StreamingDiarizationEngine.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <filesystem>
#include <memory>
#include <optional>

namespace vell {

class LSEENDDiarizationEngine final : public StreamingDiarizationEngine {
public:
    static constexpr std::int64_t silenceBlockSamples = 4096;

    struct Environment {
        platform::SpeechEngine& speech;
        Executor& target; // under the engine's serial executor
        Clock& clock;     // monotonic; paces a caller waiting for another's preparation
    };

    LSEENDDiarizationEngine(DiarizationModelDescriptor descriptor,
                            std::filesystem::path modelDirectory, Environment environment);

    // "<directory>/optimized/dih3/100ms/ls_eend_dih3_100ms.mlmodelc", not checked.
    static std::filesystem::path modelURL(const std::filesystem::path& modelDirectory);

    Executor& executor() override { return executor_; }
    const DiarizationModelDescriptor& descriptor() const override { return descriptor_; }
    Task<EngineReadiness> readiness() override;
    Task<void> prepare(ModelPreparationProgressHandler progress) override;
    Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest request,
                                           ModelPreparationProgressHandler progress) override;
    Task<void> beginStreaming(SessionID sessionID) override;
    Task<std::vector<SpeakerTurn>> consume(MeetingAudioFrame frame) override;
    Task<std::vector<SpeakerTurn>> finishStreaming(SessionID sessionID) override;
    Task<void> releaseResources() override;

    // Seconds handed to the diarizer in the current stream, inserted silence included.
    double receivedDuration() const { return receivedDuration_; }

    // The turns of a timeline, in the shared order; `dropEmpty` keeps only start < end.
    static std::vector<SpeakerTurn> turns(const platform::DiarizerTimeline& timeline,
                                          bool dropEmpty);

private:
    const DiarizationModelDescriptor descriptor_;
    const std::filesystem::path modelDirectory_;
    Environment environment_;
    std::shared_ptr<platform::LSEENDDiarizer> diarizer_;
    std::optional<SessionID> streamingSessionID_;
    std::optional<Date> sourceStartedAt_;
    double receivedDuration_ = 0;
    EngineReadiness readinessState_ = EngineReadiness::notPrepared();
    SerialExecutor executor_;
};

} // namespace vell

#pragma once

// Decides whether a recording holds speech without a model: the file is read in blocks of 4,096
// frames, a block whose RMS (all channels sharing one mean) reaches the threshold counts as
// voiced, and the file holds speech once the voiced blocks last the minimum duration. An actor:
// analyses run one at a time on its executor.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/VoiceActivityDetecting.hpp"

namespace vell {

namespace platform {
class AudioFiles;
}

class EnergyVoiceActivityDetector final : public VoiceActivityDetecting {
public:
    // `files` must outlive the detector.
    EnergyVoiceActivityDetector(float rmsThreshold, double minimumVoicedDuration,
                                platform::AudioFiles& files);

    Executor& executor() override { return executor_; }
    // Throws the file reader's errors unchanged.
    Task<VoiceActivityResult> analyze(CapturedAudioArtifact audio) override;

    static constexpr std::size_t blockFrames = 4096;

private:
    float rmsThreshold_;
    double minimumVoicedDuration_;
    platform::AudioFiles& files_;
    SerialExecutor executor_;
};

} // namespace vell

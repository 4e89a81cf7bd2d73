#include "VellAudio/Speech/EnergyVoiceActivityDetector.hpp"

#include "VellPlatform/Audio/AudioFiles.hpp"

#include <cmath>
#include <vector>

namespace vell {

EnergyVoiceActivityDetector::EnergyVoiceActivityDetector(float rmsThreshold,
                                                         double minimumVoicedDuration,
                                                         platform::AudioFiles& files)
    : rmsThreshold_(rmsThreshold), minimumVoicedDuration_(minimumVoicedDuration), files_(files) {}

Task<VoiceActivityResult> EnergyVoiceActivityDetector::analyze(CapturedAudioArtifact audio) {
    co_await resumeOn(executor_);
    auto reader = files_.openReader(audio.fileURL.path());
    const std::size_t channels = std::max<std::uint32_t>(reader->channelCount(), 1);
    std::vector<float> block(blockFrames * channels);
    std::int64_t voiced = 0;
    std::int64_t total = 0;
    float peak = 0;
    for (;;) {
        const std::size_t frames = reader->read(block);
        if (frames == 0) {
            break;
        }
        total += static_cast<std::int64_t>(frames);
        float sum = 0;
        for (std::size_t i = 0; i < frames * channels; ++i) {
            const float sample = block[i];
            sum += sample * sample;
            peak = std::max(peak, std::fabs(sample));
        }
        const std::size_t count = frames * channels;
        const float rms = std::sqrt(sum / static_cast<float>(count < 2 ? 1 : count));
        if (rms >= rmsThreshold_) {
            voiced += static_cast<std::int64_t>(frames);
        }
    }
    const double voicedSeconds = static_cast<double>(voiced) / reader->sampleRate();
    VoiceActivityResult result;
    result.voicedFraction =
        total < 1 ? 0 : static_cast<double>(voiced) / static_cast<double>(total);
    result.containsSpeech = voicedSeconds >= minimumVoicedDuration_;
    result.peakLevel = peak;
    co_return result;
}

} // namespace vell

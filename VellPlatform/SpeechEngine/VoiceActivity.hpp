#pragma once

// The speech engine's voice-activity manager (the Silero model) and the streaming rule its
// sessions rely on: a frame at or above the speech threshold starts speech (its index moved
// back by the padding), and enough frames below the end threshold end it (its index moved
// forward by the padding, less one frame). The rule is plain arithmetic, kept here so every
// backend applies it the same way.
//
// Threading: the manager serialises its own calls; the rule is pure.

#include "VellCore/Concurrency/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace vell::platform {

// Settings handed to the speech engine with every frame. Of these the streaming rule uses only
// the minimum silence, the padding and the end threshold settings.
struct VoiceActivitySegmentation {
    double minimumSpeechDuration = 0.15;
    double minimumSilenceDuration = 0.75;
    double maximumSpeechDuration = 14;
    double speechPadding = 0.1;
    float silenceThresholdForSplit = 0.3F;
    std::optional<float> endThreshold;
    float endThresholdOffset = 0.15F;
    double minimumSilenceAtMaximumSpeech = 0.098;
    bool useMaximumPossibleSilenceAtMaximumSpeech = true;

    friend bool operator==(const VoiceActivitySegmentation&,
                           const VoiceActivitySegmentation&) = default;
};

// One stream's state: the model's recurrent state, whether speech is in progress, where the
// pending silence began, and the samples processed so far.
struct VoiceActivityStreamState {
    std::shared_ptr<const void> modelState;
    bool speechInProgress = false;
    std::optional<std::int64_t> pendingSilenceStart;
    std::int64_t processedSamples = 0;
};

struct VoiceActivityEvent {
    enum class Kind { speechStart, speechEnd };
    Kind kind = Kind::speechStart;
    std::int64_t sampleIndex = 0;
    friend bool operator==(const VoiceActivityEvent&, const VoiceActivityEvent&) = default;
};

struct VoiceActivityStep {
    VoiceActivityStreamState state;
    std::optional<VoiceActivityEvent> event;
    float probability = 0;
};

struct VoiceActivityFrame {
    float probability = 0;
    bool isVoiceActive = false;
};

class VoiceActivityManager {
public:
    virtual ~VoiceActivityManager() = default;
    // The file converted to 16 kHz mono and scored in frames of 4096 samples.
    virtual Task<std::vector<VoiceActivityFrame>> analyzeFile(std::filesystem::path file) = 0;
    virtual VoiceActivityStreamState makeStreamState() = 0;
    // Scores one frame and applies the streaming rule (sample indices, resolution 1).
    virtual Task<VoiceActivityStep>
    processStreamingFrame(std::vector<float> samples, VoiceActivityStreamState state,
                          VoiceActivitySegmentation segmentation) = 0;
};

// The speech threshold of the default voice-activity configuration.
inline constexpr float defaultSpeechThreshold = 0.85F;

// The streaming rule for one frame of `frameLength` samples at 16 kHz whose probability the
// model gave; the model's own state is carried over unchanged.
VoiceActivityStep applyStreamingRule(const VoiceActivityStreamState& state, float probability,
                                     std::int64_t frameLength,
                                     const VoiceActivitySegmentation& segmentation,
                                     float speechThreshold = defaultSpeechThreshold);

} // namespace vell::platform

#include "VellPlatform/SpeechEngine/VoiceActivity.hpp"

#include <algorithm>

namespace vell::platform {

VoiceActivityStep applyStreamingRule(const VoiceActivityStreamState& state, float probability,
                                     std::int64_t frameLength,
                                     const VoiceActivitySegmentation& segmentation,
                                     float speechThreshold) {
    constexpr double rate = 16000;
    const float endThreshold = segmentation.endThreshold.value_or(
        std::max(speechThreshold - segmentation.endThresholdOffset, 0.01F));
    const auto padding = static_cast<std::int64_t>(segmentation.speechPadding * rate);
    const auto minimumSilence =
        static_cast<std::int64_t>(segmentation.minimumSilenceDuration * rate);

    VoiceActivityStep step{state, std::nullopt, probability};
    VoiceActivityStreamState& next = step.state;
    const std::int64_t before = state.processedSamples;
    const std::int64_t after = before + frameLength;
    if (probability >= speechThreshold) {
        if (!next.speechInProgress) {
            next.speechInProgress = true;
            step.event = VoiceActivityEvent{VoiceActivityEvent::Kind::speechStart,
                                            std::max<std::int64_t>(before - padding, 0)};
        }
        next.pendingSilenceStart.reset();
    } else if (probability < endThreshold && next.speechInProgress) {
        if (!next.pendingSilenceStart) {
            next.pendingSilenceStart = after;
        }
        if (after - *next.pendingSilenceStart >= minimumSilence) {
            step.event = VoiceActivityEvent{
                VoiceActivityEvent::Kind::speechEnd,
                std::max<std::int64_t>(*next.pendingSilenceStart + padding - frameLength, 0)};
            next.speechInProgress = false;
            next.pendingSilenceStart.reset();
        }
    }
    next.processedSamples = after;
    return step;
}

} // namespace vell::platform

#pragma once

// The verdict of a voice-activity detector on one whole recording. A plain value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>

namespace vell {

struct VoiceActivityResult {
    // The recording holds speech by the detector's rule.
    bool containsSpeech = false;
    // Share of the recording judged voiced, 0 to 1.
    double voicedFraction = 0;
    // The detector's peak measure: the neural detector's highest frame speech probability, the
    // energy detector's largest absolute sample value.
    float peakLevel = 0;

    // All three fields; the numbers by value (0 equals -0, a NaN equals nothing).
    friend bool operator==(const VoiceActivityResult&, const VoiceActivityResult&) = default;
};

// {"containsSpeech", "voicedFraction", "peakLevel"}: all three written and required.
void encode(JSONEncoder& encoder, const VoiceActivityResult& result);
void decode(const JSONDecoder& decoder, VoiceActivityResult& result);

} // namespace vell

template <> struct std::hash<vell::VoiceActivityResult> {
    std::size_t operator()(const vell::VoiceActivityResult& result) const noexcept;
};

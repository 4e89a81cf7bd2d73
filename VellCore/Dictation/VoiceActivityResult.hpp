#pragma once

// What voice-activity detection says about audio: the verdict on a whole recording, and the
// outcome of one step of a streaming session. Plain values.

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

// The verdict on one recording.
struct VoiceActivityResult {
    // The recording holds speech by the detector's rule.
    bool containsSpeech = false;
    // Share of the recording judged voiced, 0...1.
    double voicedFraction = 0;
    // The neural detector's highest frame probability, or the energy detector's largest
    // absolute sample.
    float peakLevel = 0;

    friend bool operator==(const VoiceActivityResult&, const VoiceActivityResult&) = default;
};

// All three keys written and required.
void encode(JSONEncoder& encoder, const VoiceActivityResult& result);
void decode(const JSONDecoder& decoder, VoiceActivityResult& result);

enum class VoiceActivityBoundary {
    speechStarted, // speech began in the processed audio
    speechEnded,   // speech ended, after the session's end-confirmation silence
};

template <> struct RawValues<VoiceActivityBoundary> {
    static constexpr std::pair<VoiceActivityBoundary, std::string_view> table[] = {
        {VoiceActivityBoundary::speechStarted, "speechStarted"},
        {VoiceActivityBoundary::speechEnded, "speechEnded"},
    };
};

// The outcome of processing one block of samples in a streaming session; not stored.
struct StreamingVoiceActivityResult {
    // Speech probability of the block.
    float probability = 0;
    // The boundary found in this block, if any.
    std::optional<VoiceActivityBoundary> boundary;
    // Where that boundary lies, in samples from the start of the stream; present exactly when
    // `boundary` is.
    std::optional<std::int64_t> sampleIndex;
};

} // namespace vell

template <> struct std::hash<vell::VoiceActivityResult> {
    std::size_t operator()(const vell::VoiceActivityResult& result) const noexcept;
};
template <> struct std::hash<vell::VoiceActivityBoundary> {
    std::size_t operator()(vell::VoiceActivityBoundary boundary) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(boundary));
    }
};

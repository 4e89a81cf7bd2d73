#pragma once

// What one step of a streaming voice-activity session returns: the speech probability of the
// processed block and the boundary found in it, if any. A plain value; neither stored nor
// compared.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>
#include <string_view>

namespace vell {

enum class VoiceActivityBoundary {
    speechStarted, // "speechStarted": speech began in the processed audio
    speechEnded,   // "speechEnded": speech ended, after the session's end-confirmation silence
};

std::string_view rawValue(VoiceActivityBoundary boundary);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<VoiceActivityBoundary> fromRawValue<VoiceActivityBoundary>(std::string_view text);

// The raw value; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, VoiceActivityBoundary boundary);
void decode(const JSONDecoder& decoder, VoiceActivityBoundary& boundary);

struct StreamingVoiceActivityResult {
    // Speech probability of the processed block.
    float probability = 0;
    // The boundary found in this block, if any.
    std::optional<VoiceActivityBoundary> boundary;
    // Where that boundary lies, in samples from the start of the session's stream; present
    // exactly when `boundary` is.
    std::optional<std::int64_t> sampleIndex;
};

} // namespace vell

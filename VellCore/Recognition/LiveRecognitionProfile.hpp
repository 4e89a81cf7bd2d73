#pragma once

// Whether a recognition model is driven live for dictation and for meetings, how much audio
// one live request may carry, and how the live path cuts speech into chunks.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Recognition/SpeechChunkingConfiguration.hpp"

#include <cstddef>
#include <functional>

namespace vell {

struct LiveRecognitionProfile {
    // Recognised progressively while the user dictates.
    bool enabledForDictation = false;
    // Recognised live, chunk by chunk, while a meeting records.
    bool enabledForMeetings = false;
    // Most audio the live path puts into one request, context included (seconds).
    double maximumRequestDuration = 0;
    // Most audio one request to this model may carry (seconds).
    double runtimeRequestLimit = 0;
    SpeechChunkingConfiguration chunking{};

    bool isValid() const;

    friend bool operator==(const LiveRecognitionProfile&, const LiveRecognitionProfile&) = default;
};

void encode(JSONEncoder& encoder, const LiveRecognitionProfile& value);
void decode(const JSONDecoder& decoder, LiveRecognitionProfile& value);

} // namespace vell

template <> struct std::hash<vell::LiveRecognitionProfile> {
    std::size_t operator()(const vell::LiveRecognitionProfile& value) const noexcept;
};

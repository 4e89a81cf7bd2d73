#pragma once

// How live recognition cuts speech into chunks at pauses (all durations in seconds).

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>

namespace vell {

struct SpeechChunkingConfiguration {
    // Speech a chunk must hold before a confirmed pause shorter than `longPauseDuration` may
    // close it.
    double minimumContentDuration = 0;
    // Silence after speech that confirms the end of speech.
    double pauseConfirmationDuration = 0;
    // A silence at least this long closes a chunk whatever the length of its speech.
    double longPauseDuration = 0;
    // The stretch before the latest allowed cut searched for the quietest point.
    double boundarySearchDuration = 0;
    // Audio kept before and after detected speech.
    double speechPadding = 0;

    bool isValid() const;
    // Whether an open chunk holding `contentDuration` of speech closes after
    // `silenceDuration` of silence.
    bool shouldClose(double contentDuration, double silenceDuration) const;

    friend bool operator==(const SpeechChunkingConfiguration&,
                           const SpeechChunkingConfiguration&) = default;
};

void encode(JSONEncoder& encoder, const SpeechChunkingConfiguration& value);
void decode(const JSONDecoder& decoder, SpeechChunkingConfiguration& value);

} // namespace vell

template <> struct std::hash<vell::SpeechChunkingConfiguration> {
    std::size_t operator()(const vell::SpeechChunkingConfiguration& value) const noexcept;
};

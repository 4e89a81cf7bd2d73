#pragma once

// One speaker run inside one live segment, carrying its finished turn, the segment's identity
// and a mark per word (so that the span can be cut at a word). Part of the turn projection.

#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct MeetingTranscriptSpan {
    struct Word {
        // Position of the word's first token in the turn's tokens.
        std::int64_t tokenOffset = 0;
        // The word's index in its live segment.
        std::int64_t index = 0;
        double startTime = 0;
        friend bool operator==(const Word&, const Word&) = default;
    };

    MeetingTranscriptTurn turn{};
    // Identity of the live segment the span came from.
    std::string identity{};
    // One mark per word; empty for spans built from transcript segments.
    std::vector<Word> words{};

    // The span without the words that start at or after `limit`; nothing when no word (or no
    // text) is left. A span without word marks is kept whole unless it starts at or after the
    // limit.
    std::optional<MeetingTranscriptSpan> truncated(double before) const;

    friend bool operator==(const MeetingTranscriptSpan&, const MeetingTranscriptSpan&) = default;
};

} // namespace vell

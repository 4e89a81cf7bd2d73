#pragma once

// Consecutive spans of one track joined into one turn, and the operations that cut paragraphs
// where a speaker of another track starts talking. Part of the turn projection.

#include "VellCore/Meeting/MeetingTranscriptSpan.hpp"
#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"

#include <cstddef>
#include <vector>

namespace vell {

struct MeetingTranscriptParagraph {
    // The joined turn of all its spans.
    MeetingTranscriptTurn turn{};
    // Half-open range of positions of its spans in the track's sorted span list.
    std::size_t spansLower = 0;
    std::size_t spansUpper = 0;

    // `first` extended by `second`: texts joined by script, source ids merged, tokens appended.
    static MeetingTranscriptTurn joined(const MeetingTranscriptTurn& first,
                                        const MeetingTranscriptTurn& second);
    // The start times at which someone starts talking in one track's spans (transcript order):
    // the first span, a change of speaker, or a start more than 1.25 s after everything before.
    static std::vector<double> onsets(const std::vector<MeetingTranscriptSpan>& spans);
    // The paragraph cut at the given onsets (ascending, strictly inside it), at word or span
    // boundaries; pieces left without text are dropped.
    std::vector<MeetingTranscriptTurn> split(const std::vector<double>& at,
                                             const std::vector<MeetingTranscriptSpan>& spans) const;

    friend bool operator==(const MeetingTranscriptParagraph&,
                           const MeetingTranscriptParagraph&) = default;
};

} // namespace vell

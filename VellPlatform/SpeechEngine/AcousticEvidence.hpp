#pragma once

// What the speech engine's vocabulary rescorer reports for one transcript: candidates that
// would replace a span of transcript words by one of the user's dictionary terms, with the
// rescorer's acoustic scores. Plain values; the rescorer's other findings (how a candidate was
// found, a matched alias, times, its own reasons) are carried along unread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell::platform {

// A half-open range [lowerBound, upperBound) of indices or offsets.
struct IndexRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;

    bool isEmpty() const { return upperBound <= lowerBound; }
    friend bool operator==(const IndexRange&, const IndexRange&) = default;
};

struct AcousticCandidate {
    // Unique within one evidence set.
    std::int64_t candidateNumber = 0;
    // The transcript words the candidate would replace.
    std::string spokenPhrase;
    // Canonical text of the proposed dictionary term.
    std::string term;
    // String similarity of the spoken phrase and the term, 0 to 1.
    float phraseSimilarity = 0;
    // Raw CTC scores of the term and of the spoken words over the candidate's frames.
    std::optional<float> termScore;
    std::optional<float> originalScore;
    // The effective boost the rescorer granted the term.
    std::optional<float> boost;
    // Indices into the evidence's transcript words.
    IndexRange wordSpan;
    // Indices into the primary pass's token timings.
    std::optional<IndexRange> tokenSpan;
    // UTF-8 byte offsets of the spoken phrase in the transcript text.
    std::optional<IndexRange> textSpan;
    // Whether the rescorer's own score comparison accepted the term.
    bool rescorerAccepted = false;
    // Carried along unread.
    std::string source;
    std::optional<double> startTime;
    std::optional<double> endTime;
};

struct AcousticEvidence {
    // The rescorer's copy of the primary transcript.
    std::string transcriptText;
    // That text split into words, as the rescorer indexes them.
    std::vector<std::string> transcriptWords;
    // The proposals, in the rescorer's order.
    std::vector<AcousticCandidate> candidateList;
};

} // namespace vell::platform

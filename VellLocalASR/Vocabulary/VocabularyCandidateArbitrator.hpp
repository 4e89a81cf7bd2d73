#pragma once

// Decides which of the vocabulary rescorer's candidates rewrite a transcript on the auxiliary
// acoustic road. A candidate is admitted only when the rescorer's verdict, its spans, the terms
// already present in the text and the precision gates all agree; admitted candidates are
// ranked, a set touching disjoint words is kept, and the text is rewritten carrying an initial
// capital of the spoken words onto the term. Evidence that does not fit the text (ranges
// outside it, overlapping or off character boundaries) abandons the whole arbitration: the
// text comes back unchanged with no replacements.
//
// Pure and stateless; callable from any thread. Texts compare by canonical equivalence, except
// in the acronym test, which compares scalar by scalar.

#include "VellCore/Dictation/VocabularyApplication.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"
#include "VellPlatform/SpeechEngine/AcousticEvidence.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct VocabularyCandidateArbitration {
    std::string text;
    // One per applied candidate, in text order.
    std::vector<AcousticVocabularyReplacement> replacements;
};

class VocabularyCandidateArbitrator {
public:
    struct ApplicableCandidate {
        platform::AcousticCandidate evidence;
        // Its text span: UTF-8 byte offsets in the transcript text.
        platform::IndexRange textRange;
        bool isAcronymFormatting = false;
        float boostScale = 1.0F;
    };

    static constexpr float defaultBoostScale = 1.0F;
    static constexpr float similarityBucketWidth = 0.05F;
    static constexpr float lowSimilarity = 0.6F;
    static constexpr float scaledBoostFloor = 1.0F;
    static constexpr float singleWordCTCMargin = 2.0F;
    static constexpr float confidentPrimaryTokens = 0.95F;
    static constexpr std::size_t minimumAcronymLength = 2;

    // `boostScales`: down-weighted terms with their scale; an absent term has scale 1.
    static VocabularyCandidateArbitration apply(const platform::AcousticEvidence& evidence,
                                                const std::vector<std::string>& vocabularyTerms,
                                                const std::map<std::string, float>& boostScales,
                                                const std::vector<TranscriptToken>& tokenTimings);

    // Lower-cased letters, marks, numbers, apostrophes and hyphens, words separated by single
    // spaces; everything else dropped.
    static std::string normalize(std::string_view text);
    // Where a vocabulary term already stands word for word in the transcript.
    static std::vector<platform::IndexRange>
    exactVocabularyRanges(const std::vector<std::string>& words,
                          const std::vector<std::string>& vocabularyTerms);
    // Whether the candidate only re-formats the spoken letters and digits into the term's
    // acronym ("a p i" to "API").
    static bool isExactAcronymFormatting(const platform::AcousticCandidate& candidate);
    // Whether applying the candidate would rewrite or split a term already present; extending
    // one at either end is allowed.
    static bool conflictsWithProtectedVocabularyRange(const platform::AcousticCandidate& candidate,
                                                      platform::IndexRange protectedRange,
                                                      const std::vector<std::string>& baseWords);
    static bool passesPrecisionGates(const platform::AcousticCandidate& candidate, float boostScale,
                                     const std::vector<TranscriptToken>& tokenTimings);
    static std::optional<float>
    averagePrimaryConfidence(const std::optional<platform::IndexRange>& tokenRange,
                             const std::vector<TranscriptToken>& tokenTimings);
    // True when `a` ranks before `b`.
    static bool isPreferred(const ApplicableCandidate& a, const ApplicableCandidate& b);
    // The byte range itself when it lies inside `text` on character boundaries; else absent.
    static std::optional<platform::IndexRange> stringRange(platform::IndexRange utf8Range,
                                                           std::string_view text);
    static std::string preserveCapitalization(std::string_view original,
                                              std::string_view replacement);
};

} // namespace vell

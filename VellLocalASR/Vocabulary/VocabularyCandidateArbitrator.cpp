#include "VellLocalASR/Vocabulary/VocabularyCandidateArbitrator.hpp"

#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unicode/uchar.h>
#include <unordered_set>

namespace vell {
namespace {

using platform::AcousticCandidate;
using platform::IndexRange;
using Arbitrator = VocabularyCandidateArbitrator;

std::vector<std::string> splitAtSpaces(std::string_view text) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(' ', start), text.size());
        if (end > start) {
            words.emplace_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return words;
}

std::vector<std::string> normalizedWords(std::string_view text) {
    return splitAtSpaces(Arbitrator::normalize(text));
}

bool wordsEqual(const std::vector<std::string>& a, std::size_t aFrom,
                const std::vector<std::string>& b, std::size_t bFrom, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        if (!text::canonicallyEqual(a[aFrom + i], b[bFrom + i])) {
            return false;
        }
    }
    return true;
}

std::vector<std::string_view> splitAtWhitespace(std::string_view text) {
    std::vector<std::string_view> words;
    std::optional<std::size_t> start;
    for (auto it = text::ScalarView(text).begin(); it != text::ScalarView(text).end(); ++it) {
        if (text::isWhitespaceOrNewline(*it)) {
            if (start) {
                words.push_back(text.substr(*start, it.offset() - *start));
                start.reset();
            }
        } else if (!start) {
            start = it.offset();
        }
    }
    if (start) {
        words.push_back(text.substr(*start));
    }
    return words;
}

std::int8_t category(char32_t scalar) {
    return u_charType(static_cast<UChar32>(scalar));
}

char32_t firstScalar(std::string_view text) {
    return text.empty() ? 0 : text::decodeScalar(text, 0).scalar;
}

std::string capitalizeWord(std::string_view original, std::string_view replacement) {
    if (original.empty() || replacement.empty() ||
        category(firstScalar(original)) != U_UPPERCASE_LETTER ||
        category(firstScalar(replacement)) != U_LOWERCASE_LETTER) {
        return std::string(replacement);
    }
    const std::string_view first = text::graphemePrefix(replacement, 1);
    return text::uppercased(first) + std::string(replacement.substr(first.size()));
}

float boostScaleOf(const std::map<std::string, float>& scales, const std::string& term) {
    if (auto found = scales.find(term); found != scales.end()) {
        return found->second;
    }
    for (const auto& [key, scale] : scales) {
        if (text::canonicallyEqual(key, term)) {
            return scale;
        }
    }
    return Arbitrator::defaultBoostScale;
}

bool passesRescorerVerdict(const AcousticCandidate& c, bool acronym, float scale) {
    if (!c.rescorerAccepted) {
        return acronym;
    }
    if (acronym || !(scale < Arbitrator::defaultBoostScale)) {
        return true;
    }
    // A down-weighted term must still win the rescorer's comparison with its boost scaled down.
    return c.termScore && c.originalScore && c.boost &&
           *c.originalScore < *c.termScore + scale * *c.boost;
}

bool hasValidSpans(const AcousticCandidate& c, std::size_t wordCount) {
    return c.textSpan && !c.textSpan->isEmpty() && c.wordSpan.lowerBound >= 0 &&
           c.wordSpan.upperBound <= static_cast<std::int64_t>(wordCount);
}

std::optional<Arbitrator::ApplicableCandidate>
admit(const AcousticCandidate& c, const std::vector<std::string>& words,
      const std::vector<IndexRange>& protectedRanges,
      const std::map<std::string, float>& boostScales,
      const std::vector<TranscriptToken>& tokenTimings) {
    const bool acronym = Arbitrator::isExactAcronymFormatting(c);
    const float scale = boostScaleOf(boostScales, c.term);
    if (!passesRescorerVerdict(c, acronym, scale) || !hasValidSpans(c, words.size())) {
        return std::nullopt;
    }
    for (const IndexRange& range : protectedRanges) {
        if (Arbitrator::conflictsWithProtectedVocabularyRange(c, range, words)) {
            return std::nullopt;
        }
    }
    if (!acronym && !Arbitrator::passesPrecisionGates(c, scale, tokenTimings)) {
        return std::nullopt;
    }
    return Arbitrator::ApplicableCandidate{c, *c.textSpan, acronym, scale};
}

std::vector<Arbitrator::ApplicableCandidate>
selectDisjoint(const std::vector<Arbitrator::ApplicableCandidate>& ranked) {
    std::vector<Arbitrator::ApplicableCandidate> selected;
    std::unordered_set<std::int64_t> claimed;
    for (const auto& candidate : ranked) {
        const IndexRange span = candidate.evidence.wordSpan;
        bool free = true;
        for (std::int64_t i = span.lowerBound; i < span.upperBound && free; ++i) {
            free = !claimed.contains(i);
        }
        if (!free) {
            continue;
        }
        for (std::int64_t i = span.lowerBound; i < span.upperBound; ++i) {
            claimed.insert(i);
        }
        selected.push_back(candidate);
    }
    return selected;
}

bool overlaps(IndexRange a, IndexRange b) {
    return !a.isEmpty() && !b.isEmpty() && a.lowerBound < b.upperBound &&
           b.lowerBound < a.upperBound;
}

// The selected candidates in ascending text order, or absent when their ranges do not fit.
std::optional<std::vector<Arbitrator::ApplicableCandidate>>
fitToText(std::vector<Arbitrator::ApplicableCandidate> selected, std::string_view text) {
    const auto length = static_cast<std::int64_t>(text.size());
    for (const auto& c : selected) {
        if (c.textRange.lowerBound < 0 || c.textRange.upperBound > length) {
            return std::nullopt;
        }
    }
    std::stable_sort(selected.begin(), selected.end(), [](const auto& a, const auto& b) {
        return a.textRange.lowerBound < b.textRange.lowerBound;
    });
    for (std::size_t i = 1; i < selected.size(); ++i) {
        if (overlaps(selected[i - 1].textRange, selected[i].textRange)) {
            return std::nullopt;
        }
    }
    return selected;
}

} // namespace

VocabularyCandidateArbitration
VocabularyCandidateArbitrator::apply(const platform::AcousticEvidence& evidence,
                                     const std::vector<std::string>& vocabularyTerms,
                                     const std::map<std::string, float>& boostScales,
                                     const std::vector<TranscriptToken>& tokenTimings) {
    const VocabularyCandidateArbitration unchanged{evidence.transcriptText, {}};
    const auto protectedRanges = exactVocabularyRanges(evidence.transcriptWords, vocabularyTerms);
    std::vector<ApplicableCandidate> applicable;
    for (const AcousticCandidate& c : evidence.candidateList) {
        if (auto admitted =
                admit(c, evidence.transcriptWords, protectedRanges, boostScales, tokenTimings)) {
            applicable.push_back(std::move(*admitted));
        }
    }
    std::stable_sort(applicable.begin(), applicable.end(), &isPreferred);
    auto ordered = fitToText(selectDisjoint(applicable), evidence.transcriptText);
    if (!ordered) {
        return unchanged;
    }
    std::string text = evidence.transcriptText;
    // From the end backwards, so each replacement leaves the earlier byte offsets valid.
    for (auto it = ordered->rbegin(); it != ordered->rend(); ++it) {
        const auto range = stringRange(it->textRange, text);
        if (!range) {
            return unchanged;
        }
        const auto from = static_cast<std::size_t>(range->lowerBound);
        const auto count = static_cast<std::size_t>(range->upperBound - range->lowerBound);
        text.replace(
            from, count,
            preserveCapitalization(std::string_view(text).substr(from, count), it->evidence.term));
    }
    VocabularyCandidateArbitration result{std::move(text), {}};
    for (const auto& c : *ordered) {
        result.replacements.push_back(
            {c.evidence.spokenPhrase,
             preserveCapitalization(c.evidence.spokenPhrase, c.evidence.term)});
    }
    return result;
}

std::string VocabularyCandidateArbitrator::normalize(std::string_view input) {
    const std::string lowered = text::lowercased(input);
    std::string out;
    bool afterSpace = true;
    for (char32_t scalar : text::ScalarView(lowered)) {
        if (text::isAlphanumeric(scalar) || scalar == U'\'' || scalar == U'-') {
            text::appendUTF8(out, scalar);
            afterSpace = false;
        } else if (scalar == U' ' || scalar == U'\t' || scalar == U'\n') {
            if (!afterSpace) {
                out.push_back(' ');
                afterSpace = true;
            }
        }
    }
    return std::string(text::trimmingWhitespacesAndNewlines(out));
}

std::vector<IndexRange>
VocabularyCandidateArbitrator::exactVocabularyRanges(const std::vector<std::string>& words,
                                                     const std::vector<std::string>& terms) {
    std::vector<std::string> normalized;
    normalized.reserve(words.size());
    for (const auto& word : words) {
        normalized.push_back(normalize(word));
    }
    std::vector<IndexRange> ranges;
    for (const auto& term : terms) {
        const auto termWords = normalizedWords(term);
        if (termWords.empty() || termWords.size() > normalized.size()) {
            continue;
        }
        for (std::size_t j = 0; j + termWords.size() <= normalized.size(); ++j) {
            const IndexRange range{static_cast<std::int64_t>(j),
                                   static_cast<std::int64_t>(j + termWords.size())};
            if (wordsEqual(normalized, j, termWords, 0, termWords.size()) &&
                std::find(ranges.begin(), ranges.end(), range) == ranges.end()) {
                ranges.push_back(range);
            }
        }
    }
    return ranges;
}

bool VocabularyCandidateArbitrator::isExactAcronymFormatting(const AcousticCandidate& c) {
    std::u32string letters;
    for (char32_t scalar : text::ScalarView(c.term)) {
        if (text::isAlphanumeric(scalar)) {
            letters.push_back(scalar);
        }
    }
    if (letters.size() < minimumAcronymLength) {
        return false;
    }
    for (char32_t scalar : letters) {
        const auto kind = category(scalar);
        if (kind != U_UPPERCASE_LETTER && kind != U_TITLECASE_LETTER &&
            kind != U_DECIMAL_DIGIT_NUMBER) {
            return false;
        }
    }
    std::u32string spoken;
    const std::string upper = text::uppercased(c.spokenPhrase);
    for (char32_t scalar : text::ScalarView(upper)) {
        if (text::isAlphanumeric(scalar)) {
            spoken.push_back(scalar);
        }
    }
    return letters == spoken;
}

bool VocabularyCandidateArbitrator::conflictsWithProtectedVocabularyRange(
    const AcousticCandidate& c, IndexRange protectedRange,
    const std::vector<std::string>& baseWords) {
    const std::int64_t s = c.wordSpan.lowerBound;
    const std::int64_t e = c.wordSpan.upperBound;
    const std::int64_t p = protectedRange.lowerBound;
    const std::int64_t q = protectedRange.upperBound;
    if (e <= p || p == q || s >= q || s == e) {
        return false;
    }
    if (s > p || e < q || (s == p && e == q)) {
        return true;
    }
    std::vector<std::string> present;
    for (std::int64_t i = p; i < q; ++i) {
        present.push_back(normalize(baseWords.at(static_cast<std::size_t>(i))));
    }
    const auto term = normalizedWords(c.term);
    if (present.size() >= term.size() || static_cast<std::int64_t>(term.size()) != e - s) {
        return true;
    }
    const bool extendsAtStart = p == s && wordsEqual(term, 0, present, 0, present.size());
    const bool extendsAtEnd =
        q == e && wordsEqual(term, term.size() - present.size(), present, 0, present.size());
    return !(extendsAtStart || extendsAtEnd);
}

bool VocabularyCandidateArbitrator::passesPrecisionGates(
    const AcousticCandidate& c, float boostScale, const std::vector<TranscriptToken>& timings) {
    const bool lowSimilarityPhrase = c.phraseSimilarity <= lowSimilarity;
    const bool singleWord = c.wordSpan.upperBound - c.wordSpan.lowerBound == 1;
    if (singleWord && c.boost &&
        (boostScale * *c.boost < scaledBoostFloor || lowSimilarityPhrase)) {
        if (!c.termScore || !c.originalScore ||
            !(*c.termScore - *c.originalScore >= singleWordCTCMargin)) {
            return false;
        }
    }
    if (lowSimilarityPhrase) {
        const auto confidence = averagePrimaryConfidence(c.tokenSpan, timings);
        if (confidence && *confidence >= confidentPrimaryTokens) {
            return false;
        }
    }
    return true;
}

std::optional<float> VocabularyCandidateArbitrator::averagePrimaryConfidence(
    const std::optional<IndexRange>& range, const std::vector<TranscriptToken>& timings) {
    if (!range || range->lowerBound < 0 || range->isEmpty() ||
        range->upperBound > static_cast<std::int64_t>(timings.size())) {
        return std::nullopt;
    }
    float sum = 0;
    for (std::int64_t i = range->lowerBound; i < range->upperBound; ++i) {
        sum += timings[static_cast<std::size_t>(i)].confidence;
    }
    return sum / static_cast<float>(range->upperBound - range->lowerBound);
}

bool VocabularyCandidateArbitrator::isPreferred(const ApplicableCandidate& a,
                                                const ApplicableCandidate& b) {
    if (a.isAcronymFormatting != b.isAcronymFormatting) {
        return a.isAcronymFormatting;
    }
    const auto bucket = [](const ApplicableCandidate& c) {
        return std::lround(c.evidence.phraseSimilarity / similarityBucketWidth);
    };
    if (bucket(a) != bucket(b)) {
        return bucket(a) > bucket(b);
    }
    const auto length = [](const ApplicableCandidate& c) {
        return c.evidence.wordSpan.upperBound - c.evidence.wordSpan.lowerBound;
    };
    if (length(a) != length(b)) {
        return length(a) > length(b);
    }
    if (a.evidence.phraseSimilarity != b.evidence.phraseSimilarity) {
        return a.evidence.phraseSimilarity > b.evidence.phraseSimilarity;
    }
    const auto margin = [](const ApplicableCandidate& c) {
        const auto& e = c.evidence;
        if (!e.boost || !e.termScore || !e.originalScore) {
            return -std::numeric_limits<float>::infinity();
        }
        const float scaled = c.boostScale * *e.boost;
        const float withTerm = scaled + *e.termScore;
        return withTerm - *e.originalScore;
    };
    if (margin(a) != margin(b)) {
        return margin(a) > margin(b);
    }
    return a.evidence.candidateNumber < b.evidence.candidateNumber;
}

std::optional<IndexRange> VocabularyCandidateArbitrator::stringRange(IndexRange range,
                                                                     std::string_view text) {
    if (range.lowerBound < 0 || range.upperBound > static_cast<std::int64_t>(text.size()) ||
        range.upperBound < range.lowerBound) {
        return std::nullopt;
    }
    bool startOnBoundary = range.lowerBound == 0;
    bool endOnBoundary = range.upperBound == 0;
    std::int64_t offset = 0;
    text::forEachGrapheme(text, [&](std::string_view character) {
        offset += static_cast<std::int64_t>(character.size());
        startOnBoundary = startOnBoundary || offset == range.lowerBound;
        endOnBoundary = endOnBoundary || offset == range.upperBound;
        return offset < range.upperBound;
    });
    if (!startOnBoundary || !endOnBoundary) {
        return std::nullopt;
    }
    return range;
}

std::string VocabularyCandidateArbitrator::preserveCapitalization(std::string_view original,
                                                                  std::string_view replacement) {
    const auto originalWords = splitAtWhitespace(original);
    const auto replacementWords = splitAtWhitespace(replacement);
    if (originalWords.size() > 1 && originalWords.size() == replacementWords.size()) {
        std::string joined;
        for (std::size_t i = 0; i < originalWords.size(); ++i) {
            if (i > 0) {
                joined.push_back(' ');
            }
            joined += capitalizeWord(originalWords[i], replacementWords[i]);
        }
        return joined;
    }
    return capitalizeWord(original, replacement);
}

} // namespace vell

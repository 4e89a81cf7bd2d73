#include "VellLocalASR/Vocabulary/VocabularyCandidateArbitrator.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace vell {
namespace {

using platform::AcousticCandidate;
using platform::AcousticEvidence;
using platform::IndexRange;
using A = VocabularyCandidateArbitrator;

// A candidate replacing words [from, to) of `words` by `term`, with its byte span computed
// from the words joined by single spaces. Accepted, similar and well scored unless changed.
AcousticCandidate over(const std::vector<std::string>& words, std::int64_t from, std::int64_t to,
                       std::string term, std::int64_t number = 0) {
    std::int64_t start = 0;
    for (std::int64_t i = 0; i < from; ++i) {
        start += static_cast<std::int64_t>(words[static_cast<std::size_t>(i)].size()) + 1;
    }
    std::string spoken;
    for (std::int64_t i = from; i < to; ++i) {
        spoken += (i > from ? " " : "") + words[static_cast<std::size_t>(i)];
    }
    AcousticCandidate c;
    c.candidateNumber = number;
    c.spokenPhrase = spoken;
    c.term = std::move(term);
    c.phraseSimilarity = 0.8F;
    c.termScore = -5;
    c.originalScore = -9;
    c.boost = 2;
    c.wordSpan = {from, to};
    c.textSpan = IndexRange{start, start + static_cast<std::int64_t>(spoken.size())};
    c.rescorerAccepted = true;
    return c;
}

AcousticEvidence evidenceOf(std::vector<std::string> words) {
    AcousticEvidence e;
    for (const auto& w : words) {
        e.transcriptText += (e.transcriptText.empty() ? "" : " ") + w;
    }
    e.transcriptWords = std::move(words);
    return e;
}

struct ApplyCase {
    std::string name;
    std::vector<std::string> words;
    std::function<std::vector<AcousticCandidate>(const std::vector<std::string>&)> candidates;
    std::string expectedText;
    std::vector<AcousticVocabularyReplacement> expectedReplacements;
    std::vector<std::string> terms{};
    std::map<std::string, float> scales{};
    std::vector<float> confidences{};
};

class ArbitrationCases : public ::testing::TestWithParam<ApplyCase> {};

TEST_P(ArbitrationCases, Applies) {
    const ApplyCase& c = GetParam();
    AcousticEvidence evidence = evidenceOf(c.words);
    evidence.candidateList = c.candidates(c.words);
    std::vector<TranscriptToken> timings;
    for (float confidence : c.confidences) {
        timings.push_back({"t", 0, 0, confidence});
    }
    const auto result = A::apply(evidence, c.terms, c.scales, timings);
    EXPECT_EQ(result.text, c.expectedText);
    EXPECT_EQ(result.replacements, c.expectedReplacements);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ArbitrationCases,
    ::testing::Values(ApplyCase{"noCandidates",
                                {"hello", "world"},
                                [](auto&) { return std::vector<AcousticCandidate>{}; },
                                "hello world",
                                {}},
                      ApplyCase{"capitalAtSentenceStart",
                                {"Seequel", "is", "fun"},
                                [](auto& w) { return std::vector{over(w, 0, 1, "sequel")}; },
                                "Sequel is fun",
                                {{"Seequel", "Sequel"}}},
                      // Rejected by the rescorer but only re-formats the letters into the acronym.
                      ApplyCase{"rejectedAcronymStillApplies",
                                {"the", "a", "p", "i", "works"},
                                [](auto& w) {
                                    auto c = over(w, 1, 4, "API");
                                    c.rescorerAccepted = false;
                                    c.phraseSimilarity = 0.3F;
                                    return std::vector{c};
                                },
                                "the API works",
                                {{"a p i", "API"}}},
                      ApplyCase{"rejectedNonAcronymDropped",
                                {"call", "postgress"},
                                [](auto& w) {
                                    auto c = over(w, 1, 2, "postgres");
                                    c.rescorerAccepted = false;
                                    return std::vector{c};
                                },
                                "call postgress",
                                {}},
                      // Scale 0.5: -10 is not below -11 + 0.5 * 1.5.
                      ApplyCase{"downWeightedLosesWithScaledBoost",
                                {"call", "postgress"},
                                [](auto& w) {
                                    auto c = over(w, 1, 2, "postgres");
                                    c.originalScore = -10;
                                    c.termScore = -11;
                                    c.boost = 1.5F;
                                    return std::vector{c};
                                },
                                "call postgress",
                                {},
                                {},
                                {{"postgres", 0.5F}}},
                      // With a boost of 3: -10 < -9.5, and 0.5 * 3 reaches the scaled-boost floor.
                      ApplyCase{"downWeightedWinsWithBiggerBoost",
                                {"call", "postgress"},
                                [](auto& w) {
                                    auto c = over(w, 1, 2, "postgres");
                                    c.originalScore = -10;
                                    c.termScore = -11;
                                    c.boost = 3;
                                    return std::vector{c};
                                },
                                "call postgres",
                                {{"postgress", "postgres"}},
                                {},
                                {{"postgres", 0.5F}}},
                      // A higher bucket wins over a longer span; disjoint candidates both apply,
                      // written from the end backwards and listed in text order.
                      ApplyCase{"rankingAndDisjointSelection",
                                {"new", "jork", "and", "kubernetis"},
                                [](auto& w) {
                                    auto wide = over(w, 0, 2, "new york", 1);
                                    wide.phraseSimilarity = 0.7F;
                                    auto narrow = over(w, 1, 2, "york", 2);
                                    narrow.phraseSimilarity = 0.9F;
                                    auto k8s = over(w, 3, 4, "kubernetes", 3);
                                    return std::vector{wide, k8s, narrow};
                                },
                                "new york and kubernetes",
                                {{"jork", "york"}, {"kubernetis", "kubernetes"}}},
                      ApplyCase{"sameBucketLongerSpanWins",
                                {"New", "jork"},
                                [](auto& w) {
                                    auto wide = over(w, 0, 2, "new york", 1);
                                    wide.phraseSimilarity = 0.74F;
                                    auto narrow = over(w, 1, 2, "york", 2);
                                    narrow.phraseSimilarity = 0.76F;
                                    return std::vector{narrow, wide};
                                },
                                "New york",
                                {{"New jork", "New york"}}},
                      // Extends the present 'New York' at its end.
                      ApplyCase{
                          "extendsProtectedTerm",
                          {"the", "new", "york", "times"},
                          [](auto& w) { return std::vector{over(w, 1, 4, "New York Times")}; },
                          "the New York Times",
                          {{"new york times", "New York Times"}},
                          {"New York"}},
                      ApplyCase{"rewritesProtectedTerm",
                                {"the", "new", "york", "times"},
                                [](auto& w) { return std::vector{over(w, 1, 3, "New York Post")}; },
                                "the new york times",
                                {},
                                {"New York"}},
                      // A byte range past the text abandons everything, the valid candidate too.
                      ApplyCase{"rangeOutsideTextAbandons",
                                {"call", "postgress", "now"},
                                [](auto& w) {
                                    auto bad = over(w, 2, 3, "NOW!");
                                    bad.textSpan->upperBound += 1;
                                    return std::vector{over(w, 1, 2, "postgres"), bad};
                                },
                                "call postgress now",
                                {}},
                      ApplyCase{"overlappingBytesAbandon",
                                {"call", "postgress", "now"},
                                [](auto& w) {
                                    auto a = over(w, 1, 2, "postgres");
                                    auto b = over(w, 2, 3, "know");
                                    b.textSpan->lowerBound -= 2;
                                    return std::vector{a, b};
                                },
                                "call postgress now",
                                {}},
                      ApplyCase{"splitCharacterAbandons",
                                {"caf\u00e9", "ok"},
                                [](auto& w) {
                                    auto c = over(w, 0, 1, "cafe");
                                    c.textSpan->upperBound -= 1;
                                    return std::vector{c};
                                },
                                "caf\u00e9 ok",
                                {}},
                      ApplyCase{"combiningSequenceAbandons",
                                {"cafe\u0301", "ok"},
                                [](auto& w) {
                                    auto c = over(w, 0, 1, "cafe");
                                    c.textSpan->upperBound -= 2; // before the combining accent
                                    return std::vector{c};
                                },
                                "cafe\u0301 ok",
                                {}},
                      ApplyCase{"wordSpanOutsideWordsIsDropped",
                                {"call", "postgress"},
                                [](auto& w) {
                                    auto c = over(w, 1, 2, "postgres");
                                    c.wordSpan.upperBound = 3;
                                    auto empty = over(w, 0, 1, "Call");
                                    empty.textSpan.reset();
                                    return std::vector{c, empty};
                                },
                                "call postgress",
                                {}}),
    [](const auto& info) { return info.param.name; });

TEST(VocabularyCandidateArbitrator, PrecisionGates) {
    struct Case {
        std::string name;
        std::int64_t words;
        float similarity;
        std::optional<float> boost;
        float scale;
        float margin; // termScore - originalScore
        std::vector<float> confidences;
        bool hasTokens;
        bool passes;
    };
    const std::vector<Case> cases = {
        {"similarSingleWordSkipsMarginGate", 1, 0.9F, 2, 1, 0.5F, {}, false, true},
        {"lowSimilaritySingleWordNeedsMargin", 1, 0.6F, 2, 1, 1.9F, {}, false, false},
        {"lowSimilaritySingleWordWithMargin", 1, 0.6F, 2, 1, 2.0F, {}, false, true},
        {"weakScaledBoostNeedsMargin", 1, 0.9F, 2, 0.4F, 1.0F, {}, false, false},
        {"noBoostSkipsMarginGate", 1, 0.6F, std::nullopt, 1, 0, {}, false, true},
        {"confidentPrimaryRejects", 2, 0.55F, 2, 1, 5, {0.95F, 0.95F}, true, false},
        {"lessConfidentPrimaryPasses", 2, 0.55F, 2, 1, 5, {0.949F, 0.949F}, true, true},
        {"noTokenSpanPasses", 2, 0.55F, 2, 1, 5, {0.99F, 0.99F}, false, true},
    };
    for (const Case& c : cases) {
        AcousticCandidate candidate;
        candidate.wordSpan = {0, c.words};
        candidate.phraseSimilarity = c.similarity;
        candidate.boost = c.boost;
        candidate.originalScore = -10;
        candidate.termScore = -10 + c.margin;
        if (c.hasTokens) {
            candidate.tokenSpan = IndexRange{0, 2};
        }
        std::vector<TranscriptToken> timings;
        for (float confidence : c.confidences) {
            timings.push_back({"t", 0, 0, confidence});
        }
        EXPECT_EQ(A::passesPrecisionGates(candidate, c.scale, timings), c.passes) << c.name;
    }
}

TEST(VocabularyCandidateArbitrator, TextRules) {
    EXPECT_EQ(A::normalize("Don't  stop, e-mail me!"), "don't stop e-mail me");
    EXPECT_EQ(A::normalize(" \tA\r\nB "), "a b"); // the carriage return is dropped

    struct Capital {
        std::string original, replacement, expected;
    };
    for (const Capital& c : std::vector<Capital>{{"Postgress", "postgres", "Postgres"},
                                                 {"New jork", "new york", "New york"},
                                                 {"Api", "API", "API"},
                                                 {"nasa", "NASA", "NASA"},
                                                 {"New  jork city", "new york", "New york"},
                                                 {"", "term", "term"},
                                                 {"\u00c9cole", "\u00e9cole", "\u00c9cole"}}) {
        EXPECT_EQ(A::preserveCapitalization(c.original, c.replacement), c.expected) << c.original;
    }

    struct Acronym {
        std::string spoken, term;
        bool exact;
    };
    for (const Acronym& c : std::vector<Acronym>{{"a p i", "API", true},
                                                 {"api", "API", true},
                                                 {"m. l. 5", "ML5", true},
                                                 {"a", "A", false},
                                                 {"a p", "Ap", false},
                                                 {"a b c", "ABD", false}}) {
        AcousticCandidate candidate;
        candidate.spokenPhrase = c.spoken;
        candidate.term = c.term;
        EXPECT_EQ(A::isExactAcronymFormatting(candidate), c.exact) << c.spoken;
    }
}

TEST(VocabularyCandidateArbitrator, ProtectedRanges) {
    const std::vector<std::string> words = {"the", "New", "York", "times", "new", "york"};
    auto ranges = A::exactVocabularyRanges(words, {"new york", "", "a b c d e f g"});
    EXPECT_EQ(ranges, (std::vector<IndexRange>{{1, 3}, {4, 6}}));

    struct Case {
        IndexRange span;
        std::string term;
        bool conflicts;
    };
    const std::vector<Case> cases = {
        {{1, 4}, "New York Times", false},    // extends at the end
        {{0, 3}, "The New York", false},      // extends at the start
        {{1, 3}, "New Yorker", true},         // the same range
        {{2, 4}, "York Times", true},         // splits it
        {{0, 4}, "the new york times", true}, // strictly inside, touching neither end
        {{1, 4}, "Old York Times", true},     // does not carry the present term
        {{3, 4}, "Times", false},             // no overlap
    };
    for (const Case& c : cases) {
        AcousticCandidate candidate;
        candidate.wordSpan = c.span;
        candidate.term = c.term;
        EXPECT_EQ(A::conflictsWithProtectedVocabularyRange(candidate, {1, 3}, words), c.conflicts)
            << c.term;
    }
}

} // namespace
} // namespace vell

#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/DictationExecutionPlan.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using K = PipelineStageKind;
using S = DictationStyle;

const std::vector<K> withoutCleanup{K::persistAudio, K::voiceActivityDetection,
                                    K::automaticSpeechRecognition, K::textInsertion};
const std::vector<K> withCleanup{K::persistAudio, K::voiceActivityDetection,
                                 K::automaticSpeechRecognition, K::dictationCleanup,
                                 K::textInsertion};

DictationExecutionPlan plan(S style, std::optional<std::string> language, bool snippet,
                            std::optional<VocabularyPlan> vocabulary = std::nullopt) {
    DictationExecutionPlan::Inputs inputs;
    inputs.sessionID = SessionID{*UUID::parse("0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9")};
    inputs.asrModelID = "parakeet-v3";
    inputs.dictionaryRevision = "rev-7";
    inputs.vocabularyPlan = std::move(vocabulary);
    inputs.style = style;
    inputs.transcriptionLanguage = std::move(language);
    inputs.textIsSnippetTrigger = snippet;
    inputs.cleanupModelID = "cleanup-1";
    return DictationExecutionPlan::planned(
        inputs, PipelineRunID{*UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F")},
        Date(700000000));
}

TEST(DictationExecutionPlanTests, PlanningDecidesCleanup) {
    const struct {
        const char* name;
        S style;
        std::optional<std::string> language;
        bool snippet;
        S styleOfRun;
        bool cleanup;
    } cases[] = {
        {"no style", S::none, "English", false, S::none, false},
        {"formal in German", S::formal, "German", false, S::none, false},
        {"no language", S::formal, std::nullopt, false, S::none, false},
        {"email on a snippet trigger", S::email, "English", true, S::email, false},
        {"email", S::email, "english", false, S::email, true},
    };
    for (const auto& c : cases) {
        const DictationExecutionPlan p = plan(c.style, c.language, c.snippet);
        EXPECT_EQ(p.dictationStyle, c.styleOfRun) << c.name;
        EXPECT_EQ(p.stages, c.cleanup ? withCleanup : withoutCleanup) << c.name;
        EXPECT_EQ(p.cleanupModelID.has_value(), c.cleanup) << c.name;
    }
    VocabularyPlan vocabulary;
    EXPECT_FALSE(plan(S::none, "English", false, vocabulary).nativeVocabularyEnabled);
    vocabulary.mechanism = VocabularyMechanism::auxiliaryCTC;
    EXPECT_TRUE(plan(S::none, "English", false, vocabulary).nativeVocabularyEnabled);
}

TEST(DictationExecutionPlanTests, JSONForm) {
    DictationExecutionPlan bare = plan(S::none, "English", false);
    bare.dictationStyle.reset();
    const auto tree = testing::tree(bare);
    for (const char* key : {"vocabularyPlan", "dictationStyle", "cleanupModelID"}) {
        EXPECT_FALSE(tree.contains(key)) << key;
    }
    EXPECT_EQ(testing::roundTrip(bare), bare);
    VocabularyPlan vocabulary;
    vocabulary.mechanism = VocabularyMechanism::auxiliaryCTC;
    const DictationExecutionPlan full = plan(S::lists, "English", false, vocabulary);
    EXPECT_EQ(testing::tree(full)["dictationStyle"], "lists");
    EXPECT_EQ(testing::tree(full)["stages"][3], "dictationCleanup");
    EXPECT_EQ(testing::roundTrip(full), full);

    for (const char* key : {"id", "sessionID", "asrModelID", "dictionaryRevision",
                            "nativeVocabularyEnabled", "stages", "createdAt"}) {
        EXPECT_THROW(decodeJSON<DictationExecutionPlan>(testing::without(tree, key)), DecodingError)
            << key;
    }
    EXPECT_THROW(decodeJSON<DictationExecutionPlan>(
                     testing::with(tree, "stages", nlohmann::json::array({"persistAudio", "x"}))),
                 DecodingError);
    EXPECT_THROW(decodeJSON<DictationExecutionPlan>(testing::with(tree, "dictationStyle", "loud")),
                 DecodingError);
    EXPECT_THROW(decodeJSON<DictationExecutionPlan>(testing::with(tree, "id", "not-a-uuid")),
                 DecodingError);
}

TEST(DictationExecutionPlanTests, HistoryOutcomes) {
    using P = DictationHistoryPersistence;
    EXPECT_EQ(P::saved(), P::saved());
    EXPECT_NE(P::failed("disk full"), P::failed("locked"));
    EXPECT_NE(P::notAttempted(), P::saved());
    const DiagnosticCause fallback = historyFailureCause(std::nullopt);
    EXPECT_EQ(fallback.reason(), DiagnosticCause::Reason::expectedOutcome);
    EXPECT_EQ(fallback.domain(), DiagnosticCause::Domain::none);
    EXPECT_FALSE(fallback.code());
    const DiagnosticCause own(DiagnosticCause::Reason::transport, DiagnosticCause::Domain::none,
                              std::nullopt);
    EXPECT_EQ(historyFailureCause(own), own);
}

} // namespace
} // namespace vell

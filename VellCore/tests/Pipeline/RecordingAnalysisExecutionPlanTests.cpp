#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Pipeline/RecordingAnalysisExecutionPlan.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using Stage = PipelineStageKind;

UUID uuid(std::uint8_t n) {
    UUID::Bytes bytes{};
    bytes[15] = n;
    return UUID(bytes);
}

RecordingAnalysisExecutionPlan plan(std::optional<std::string> diarizationModelID) {
    return RecordingAnalysisExecutionPlan(PipelineRunID{uuid(1)}, SessionID{uuid(2)},
                                          "parakeet-tdt-0.6b-v3", std::move(diarizationModelID),
                                          "rev-7", true, std::nullopt, Date(757382400));
}

TEST(RecordingAnalysisExecutionPlan, NewPlanDerivesItsStagesFromTheDiarizationModelOnly) {
    const std::vector<Stage> base = {Stage::persistAudio, Stage::voiceActivityDetection,
                                     Stage::automaticSpeechRecognition};
    std::vector<Stage> withSpeakers = base;
    withSpeakers.push_back(Stage::speakerDiarization);

    EXPECT_EQ(plan(std::nullopt).stages, base);
    EXPECT_EQ(plan("").stages, withSpeakers);
    EXPECT_EQ(plan("pyannote-community-1").stages, withSpeakers);
}

TEST(RecordingAnalysisExecutionPlan, StoredForm) {
    // Optional keys left out when absent; stages as raw names in order; sorted keys.
    EXPECT_EQ(
        encodeJSON(plan(std::nullopt)),
        R"({"asrModelID":"parakeet-tdt-0.6b-v3","createdAt":757382400,)"
        R"("dictionaryRevision":"rev-7","id":{"rawValue":"00000000-0000-0000-0000-000000000001"},)"
        R"("nativeVocabularyEnabled":true,)"
        R"("sessionID":{"rawValue":"00000000-0000-0000-0000-000000000002"},)"
        R"("stages":["persistAudio","voiceActivityDetection","automaticSpeechRecognition"]})");

    VocabularyPlan vocabulary;
    vocabulary.modelID = "parakeet-tdt-0.6b-v3";
    vocabulary.dictionaryRevision = "rev-7";
    vocabulary.termCount = 3;
    vocabulary.reason = "terms applied";
    for (auto original : {plan(std::nullopt), plan("ls-eend")}) {
        for (bool withVocabulary : {false, true}) {
            if (withVocabulary) {
                original.vocabularyPlan = vocabulary;
            }
            const auto text = encodeJSON(original);
            EXPECT_EQ(text.find("\"diarizationModelID\"") != std::string::npos,
                      original.diarizationModelID.has_value());
            EXPECT_EQ(text.find("\"vocabularyPlan\"") != std::string::npos, withVocabulary);
            const auto decoded = decodeJSON<RecordingAnalysisExecutionPlan>(text);
            EXPECT_EQ(decoded, original);
            EXPECT_EQ(std::hash<RecordingAnalysisExecutionPlan>{}(decoded),
                      std::hash<RecordingAnalysisExecutionPlan>{}(original));
        }
    }
}

TEST(RecordingAnalysisExecutionPlan, StoredStagesAreReadAsTheyStand) {
    const std::string head =
        R"({"id":{"rawValue":"00000000-0000-0000-0000-000000000001"},)"
        R"("sessionID":{"rawValue":"00000000-0000-0000-0000-000000000002"},)"
        R"("asrModelID":"m","dictionaryRevision":"r","nativeVocabularyEnabled":false,)"
        R"("diarizationModelID":"ls-eend","createdAt":1,)";
    struct Case {
        const char* stages;
        std::vector<Stage> expected;
    };
    const std::vector<Case> cases = {
        {R"("stages":["persistAudio","speakerRecognition","automaticSpeechRecognition"]})",
         {Stage::persistAudio, Stage::automaticSpeechRecognition}},
        // Kept even though a new plan with this model would also separate speakers.
        {R"("stages":[]})", {}},
        {R"("stages":["textInsertion","persistAudio","dictationCleanup"]})",
         {Stage::textInsertion, Stage::persistAudio, Stage::dictationCleanup}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stages);
        EXPECT_EQ(decodeJSON<RecordingAnalysisExecutionPlan>(head + c.stages).stages, c.expected);
    }

    const std::string full = head + R"("stages":["persistAudio"]})";
    const char* failures[] = {
        R"({"stages":["persistAudio",3]})",
        R"({"stages":"persistAudio"})",
        R"({"stages":null})",
    };
    for (const char* stages : failures) {
        EXPECT_THROW(decodeJSON<RecordingAnalysisExecutionPlan>(head + (stages + 1)), DecodingError)
            << stages;
    }
    for (const char* key : {"\"stages\"", "\"createdAt\"", "\"id\"", "\"asrModelID\"",
                            "\"nativeVocabularyEnabled\""}) {
        // Rename the key so that the value is still there but the key is missing.
        std::string missing = full;
        missing.replace(missing.find(key), 1, "\"x");
        EXPECT_THROW(decodeJSON<RecordingAnalysisExecutionPlan>(missing), DecodingError) << key;
    }
    // Optional keys may be missing.
    std::string noDiarization = full;
    noDiarization.replace(noDiarization.find("\"diarizationModelID\""), 1, "\"x");
    EXPECT_EQ(decodeJSON<RecordingAnalysisExecutionPlan>(noDiarization).diarizationModelID,
              std::nullopt);
}

TEST(RecordingAnalysisExecutionPlan, EqualityCoversEveryField) {
    const auto base = plan("ls-eend");
    std::vector<RecordingAnalysisExecutionPlan> changed(7, base);
    changed[0].createdAt = Date(757382401);
    changed[1].id = PipelineRunID{uuid(9)};
    changed[2].diarizationModelID.reset();
    changed[3].stages.pop_back();
    changed[4].nativeVocabularyEnabled = false;
    changed[5].dictionaryRevision = "rev-8";
    changed[6].vocabularyPlan = VocabularyPlan{};
    for (const auto& other : changed) {
        EXPECT_NE(other, base);
    }
    // Texts compare by canonical equivalence: "é" composed and decomposed.
    auto composed = base;
    composed.asrModelID = "mod\xC3\xA8le";
    auto decomposed = base;
    decomposed.asrModelID = "mode\xCC\x80le";
    EXPECT_EQ(composed, decomposed);
    EXPECT_EQ(std::hash<RecordingAnalysisExecutionPlan>{}(composed),
              std::hash<RecordingAnalysisExecutionPlan>{}(decomposed));
}

TEST(PipelineStageKind, RawValuesAreTheCaseNamesInOrder) {
    const std::vector<std::string> names = {"persistAudio",
                                            "voiceActivityDetection",
                                            "automaticSpeechRecognition",
                                            "dictionaryCanonicalization",
                                            "speakerDiarization",
                                            "dictationCleanup",
                                            "textInsertion"};
    const auto all = allPipelineStageKinds();
    ASSERT_EQ(all.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(rawValue(all[i]), names[i]);
        EXPECT_EQ(fromRawValue<PipelineStageKind>(names[i]), all[i]);
    }
    EXPECT_EQ(fromRawValue<PipelineStageKind>("PersistAudio"), std::nullopt);
    EXPECT_THROW(decodeJSON<PipelineStageKind>(R"("persist")"), DecodingError);
}

} // namespace
} // namespace vell

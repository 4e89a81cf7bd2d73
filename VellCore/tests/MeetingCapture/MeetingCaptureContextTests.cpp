#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureContext.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureRecoveryReport.hpp"
#include "VellCore/tests/MeetingCapture/MeetingCaptureFixtures.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vell {
namespace {

using testing::fixedUUID;

const std::string requiredOnly = R"({"noteID":{"rawValue":"E6000000-0000-0000-0000-000000000001"},)"
                                 R"("modelID":"parakeet-tdt-0.6b-v3","assetRevision":"a1",)"
                                 R"("language":"English"})";

MeetingCaptureContext fullContext() {
    DictionarySnapshot dictionary;
    dictionary.revision = "dict-3";
    return MeetingCaptureContext(ArtifactID{fixedUUID(1)}, "parakeet-tdt-0.6b-v3", "a1", "English",
                                 "ls-eend", true, dictionary, VocabularyPolicy::automatic,
                                 DictionaryStrength(50));
}

TEST(MeetingCaptureContext, OlderContextWithoutVocabularySettingsMeansNoVocabularyHelp) {
    const auto context = decodeJSON<MeetingCaptureContext>(requiredOnly);
    EXPECT_EQ(context.noteID, ArtifactID{fixedUUID(1)});
    EXPECT_EQ(context.diarizationModelID, std::nullopt);
    EXPECT_EQ(context.retainAudioAfterSuccess, std::nullopt);
    EXPECT_EQ(context.dictionary, std::nullopt);
    EXPECT_EQ(context.vocabularyPolicy, std::nullopt);
    EXPECT_EQ(context.dictionaryStrength, std::nullopt);

    const auto configuration = context.transcriptionConfiguration();
    EXPECT_EQ(configuration.asrModelID, "parakeet-tdt-0.6b-v3");
    EXPECT_EQ(configuration.language, std::optional<std::string>("English"));
    EXPECT_EQ(configuration.dictionary.revision, "empty");
    EXPECT_TRUE(configuration.dictionary.terms.empty());
    EXPECT_EQ(configuration.vocabularyPolicy, VocabularyPolicy::disabled);
    EXPECT_EQ(configuration.dictionaryStrength, DictionaryStrength(0));
    EXPECT_EQ(configuration.recognitionPolicy, std::nullopt);
    EXPECT_EQ(configuration.liveRecognitionProfile, std::nullopt);

    // Written back with only the four keys.
    EXPECT_EQ(decodeJSON<MeetingCaptureContext>(encodeJSON(context)), context);
    EXPECT_EQ(encodeJSON(context).find("diarizationModelID"), std::string::npos);
}

TEST(MeetingCaptureContext, PresentSettingsPassIntoTheConfiguration) {
    const auto context = fullContext();
    const auto configuration = context.transcriptionConfiguration();
    EXPECT_EQ(configuration.dictionary.revision, "dict-3");
    EXPECT_EQ(configuration.vocabularyPolicy, VocabularyPolicy::automatic);
    EXPECT_EQ(configuration.dictionaryStrength, DictionaryStrength(50));
    EXPECT_EQ(configuration.recognitionPolicy, std::nullopt);

    const auto decoded = decodeJSON<MeetingCaptureContext>(encodeJSON(context));
    EXPECT_EQ(decoded, context);
    EXPECT_EQ(std::hash<MeetingCaptureContext>{}(decoded),
              std::hash<MeetingCaptureContext>{}(context));
}

TEST(MeetingCaptureContext, RequiredKeys) {
    for (const char* key : {"\"noteID\"", "\"modelID\"", "\"assetRevision\"", "\"language\""}) {
        std::string missing = requiredOnly;
        missing.replace(missing.find(key), 1, "\"x");
        EXPECT_THROW(decodeJSON<MeetingCaptureContext>(missing), DecodingError) << key;
    }
    const std::string nulls = requiredOnly.substr(0, requiredOnly.size() - 1) +
                              R"(,"diarizationModelID":null,"dictionary":null,)"
                              R"("vocabularyPolicy":null,"dictionaryStrength":null,)"
                              R"("retainAudioAfterSuccess":null,"unknown":5})";
    EXPECT_EQ(decodeJSON<MeetingCaptureContext>(nulls),
              decodeJSON<MeetingCaptureContext>(requiredOnly));
    const std::string badPolicy =
        requiredOnly.substr(0, requiredOnly.size() - 1) + R"(,"vocabularyPolicy":"always"})";
    EXPECT_THROW(decodeJSON<MeetingCaptureContext>(badPolicy), DecodingError);
}

TEST(MeetingCaptureContext, FalseAndAbsentRetentionAreDifferent) {
    auto keep = decodeJSON<MeetingCaptureContext>(requiredOnly);
    auto absent = keep;
    keep.retainAudioAfterSuccess = false;
    EXPECT_NE(keep, absent);
    EXPECT_NE(std::hash<MeetingCaptureContext>{}(keep), std::hash<MeetingCaptureContext>{}(absent));
    EXPECT_NE(encodeJSON(keep).find(R"("retainAudioAfterSuccess":false)"), std::string::npos);
}

TEST(MeetingCaptureRecoveryReport, StartsEmpty) {
    const MeetingCaptureRecoveryReport report;
    EXPECT_TRUE(report.pending.empty());
    EXPECT_EQ(report.failureCount, 0);
}

} // namespace
} // namespace vell

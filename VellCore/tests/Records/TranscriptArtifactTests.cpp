#include "RecordsTestSupport.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

const UUID uuidA = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const UUID uuidB = *UUID::parse("0A3B5C7D-1111-4222-8333-444455556666");

CapturedAudioArtifact audio() {
    return CapturedAudioArtifact{ArtifactID{uuidA},
                                 SessionID{uuidB},
                                 URL::fileURL("/tmp/Vell One/audio/take 1.caf"),
                                 Date(780000000.5),
                                 0,
                                 16000,
                                 1};
}

VocabularyApplication application(std::vector<std::string> appliedTerms) {
    VocabularyApplication a;
    a.plan.modelID = "m";
    a.plan.dictionaryRevision = "r";
    a.plan.reason = "r";
    a.state = VocabularyApplicationState::applied;
    a.appliedTerms = std::move(appliedTerms);
    return a;
}

TranscriptArtifact transcript(std::optional<std::string> unmodified = std::nullopt,
                              std::optional<std::vector<std::string>> nativeTerms = std::nullopt,
                              std::optional<VocabularyApplication> vocabulary = std::nullopt) {
    return TranscriptArtifact::make(
        ArtifactID{uuidB}, SessionID{uuidB}, ArtifactID{uuidA}, std::move(unmodified),
        "Ship Kubernetes today.", 0.875f, 3.5, 0.42, 0.31,
        {TranscriptToken{"Ship", 0.0, 0.4, 0.9f}},
        {TranscriptSegment::make(std::nullopt, "Ship Kubernetes today.", 0.0, 3.5, std::nullopt)},
        "parakeet-tdt-0.6b-v3", "VellSpeech@7", std::move(nativeTerms), std::move(vocabulary),
        TranscriptCompletionReason::endOfInput, ArtifactCommitState::provisional, Date(780000004));
}

TEST(CapturedAudioArtifactTests, FormRoundTripAndFailures) {
    EXPECT_EQ(encodeJSON(audio()),
              R"({"channelCount":1,"duration":0,)"
              R"("fileURL":"file:\/\/\/tmp\/Vell%20One\/audio\/take%201.caf",)"
              R"("id":{"rawValue":"E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},"sampleRate":16000,)"
              R"("sessionID":{"rawValue":"0A3B5C7D-1111-4222-8333-444455556666"},)"
              R"("startedAt":780000000.5})");
    EXPECT_EQ(roundTrip(audio()), audio());
    EXPECT_EQ(decodeJSON<CapturedAudioArtifact>(with(tree(audio()), "duration", 3)).duration, 3.0);
    EXPECT_EQ(decodeJSON<CapturedAudioArtifact>(with(tree(audio()), "unknown", true)), audio());

    for (const char* key :
         {"id", "sessionID", "fileURL", "startedAt", "duration", "sampleRate", "channelCount"}) {
        EXPECT_TRUE(
            failsToDecode<CapturedAudioArtifact>(without(tree(audio()), key), K::keyNotFound))
            << key;
    }
    EXPECT_TRUE(failsToDecode<CapturedAudioArtifact>(with(tree(audio()), "channelCount", 1.5),
                                                     K::dataCorrupted));
    EXPECT_TRUE(
        failsToDecode<CapturedAudioArtifact>(with(tree(audio()), "fileURL", ""), K::dataCorrupted));
}

TEST(CapturedAudioArtifactTests, EqualityAndHash) {
    CapturedAudioArtifact negativeZero = audio();
    negativeZero.duration = -0.0;
    EXPECT_EQ(negativeZero, audio());
    EXPECT_EQ(std::hash<CapturedAudioArtifact>{}(negativeZero),
              std::hash<CapturedAudioArtifact>{}(audio()));
    CapturedAudioArtifact later = audio();
    later.startedAt = Date(780000001);
    EXPECT_NE(later, audio());
}

TEST(TranscriptArtifactTests, ConstructionFillsUnmodifiedTextAndNativeTerms) {
    const auto plain = transcript();
    EXPECT_EQ(plain.unmodifiedText, plain.text);
    EXPECT_EQ(tree(plain)["unmodifiedText"], plain.text);
    EXPECT_EQ(plain.segments[0].unmodifiedText, plain.segments[0].text);

    const struct {
        std::optional<std::vector<std::string>> given;
        std::optional<VocabularyApplication> vocabulary;
        std::vector<std::string> stored;
    } cases[] = {
        {std::nullopt, application({"Kubernetes", "Grafana"}), {"Kubernetes", "Grafana"}},
        {std::nullopt, std::nullopt, {}},
        {std::vector<std::string>{}, application({"Kubernetes"}), {}},
        {std::vector<std::string>{"Vell"}, application({"Kubernetes"}), {"Vell"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(transcript(std::nullopt, c.given, c.vocabulary).nativeVocabularyTermsApplied,
                  c.stored);
    }
    // Reading has no such fallback: a missing list is empty even with an application.
    const auto withApplication = transcript(std::nullopt, std::nullopt, application({"A", "B"}));
    const auto read = decodeJSON<TranscriptArtifact>(
        without(tree(withApplication), "nativeVocabularyTermsApplied"));
    EXPECT_TRUE(read.nativeVocabularyTermsApplied.empty());
}

TEST(TranscriptArtifactTests, RoundTripsAndWritesOptionalsOnlyWhenPresent) {
    const auto full = transcript("ship kubernetes today", std::nullopt, application({"K"}));
    EXPECT_EQ(roundTrip(full), full);

    TranscriptArtifact bare = transcript();
    bare.confidence.reset();
    bare.rawASRProcessingDuration.reset();
    bare.completionReason.reset();
    bare.tokens.clear();
    bare.segments.clear();
    const auto json = tree(bare);
    for (const char* key :
         {"confidence", "rawASRProcessingDuration", "vocabularyApplication", "completionReason"}) {
        EXPECT_FALSE(json.contains(key)) << key;
    }
    for (const char* key : {"tokens", "segments", "nativeVocabularyTermsApplied"}) {
        EXPECT_EQ(json[key], nlohmann::json::array()) << key;
    }
    EXPECT_EQ(roundTrip(bare), bare);

    TranscriptArtifact zeroConfidence = bare;
    zeroConfidence.confidence = 0.0f;
    EXPECT_EQ(tree(zeroConfidence)["confidence"], 0);
}

TEST(TranscriptArtifactTests, OlderStoredFormReadsWithDefaults) {
    const auto older = decodeJSON<TranscriptArtifact>(R"({
        "id": {"rawValue": "0a3b5c7d-1111-4222-8333-444455556666"},
        "sessionID": {"rawValue": "0A3B5C7D-1111-4222-8333-444455556666"},
        "inputAudioID": {"rawValue": "E621E1F8-C36C-495A-93FC-0C247A3E6E5F"},
        "text": "Hello there.",
        "audioDuration": 2,
        "processingDuration": 0.5,
        "modelID": "parakeet",
        "adapterVersion": "VellSpeech@6",
        "createdAt": "2025-03-04T09:15:02Z",
        "commitState": null
    })");
    EXPECT_EQ(older.unmodifiedText, "Hello there.");
    EXPECT_TRUE(older.tokens.empty() && older.segments.empty() &&
                older.nativeVocabularyTermsApplied.empty());
    EXPECT_FALSE(older.confidence || older.rawASRProcessingDuration ||
                 older.vocabularyApplication || older.completionReason);
    EXPECT_EQ(older.commitState, ArtifactCommitState::committed);
    EXPECT_EQ(older.id, ArtifactID{uuidB});
}

TEST(TranscriptArtifactTests, MalformedStoredFormsFail) {
    const auto json = tree(transcript());
    for (const char* key : {"id", "sessionID", "inputAudioID", "text", "audioDuration",
                            "processingDuration", "modelID", "adapterVersion", "createdAt"}) {
        EXPECT_TRUE(failsToDecode<TranscriptArtifact>(without(json, key), K::keyNotFound)) << key;
    }
    const std::pair<const char*, ::testing::AssertionResult> failures[] = {
        {"unknown commit state",
         failsToDecode<TranscriptArtifact>(with(json, "commitState", "final"), K::dataCorrupted)},
        {"unknown completion reason",
         failsToDecode<TranscriptArtifact>(with(json, "completionReason", "timeout"),
                                           K::dataCorrupted)},
        {"tokens as an object",
         failsToDecode<TranscriptArtifact>(with(json, "tokens", nlohmann::json::object()),
                                           K::typeMismatch)},
        {"text null",
         failsToDecode<TranscriptArtifact>(with(json, "text", nullptr), K::valueNotFound)},
        {"token without confidence",
         failsToDecode<TranscriptToken>(R"({"text":"a","startTime":0,"endTime":1})",
                                        K::keyNotFound)},
        {"segment without unmodified text",
         failsToDecode<TranscriptSegment>(R"({"text":"a","startTime":0,"endTime":1})",
                                          K::keyNotFound)},
    };
    for (const auto& [name, result] : failures) {
        EXPECT_TRUE(result) << name;
    }
    const auto segment = decodeJSON<TranscriptSegment>(
        R"({"unmodifiedText":"a","text":"A","startTime":0,"endTime":1})");
    EXPECT_EQ(segment.confidence, std::nullopt);
}

TEST(TranscriptArtifactTests, TimingPrecisionFollowsTheFinestTimingHeld) {
    TranscriptArtifact t = transcript();
    EXPECT_EQ(t.timingPrecision(), TranscriptTimingPrecision::token);
    t.segments.clear();
    EXPECT_EQ(t.timingPrecision(), TranscriptTimingPrecision::token);
    t = transcript();
    t.tokens.clear();
    EXPECT_EQ(t.timingPrecision(), TranscriptTimingPrecision::segment);
    t.segments.clear();
    EXPECT_EQ(t.timingPrecision(), TranscriptTimingPrecision::none);
    EXPECT_FALSE(tree(t).contains("timingPrecision"));
}

TEST(TranscriptArtifactTests, EqualityFollowsEveryStoredField) {
    TranscriptArtifact superseded = transcript();
    superseded.commitState = ArtifactCommitState::superseded;
    EXPECT_NE(superseded, transcript());

    TranscriptArtifact negativeZero = transcript();
    negativeZero.processingDuration = 0.0;
    TranscriptArtifact positiveZero = negativeZero;
    negativeZero.processingDuration = -0.0;
    EXPECT_EQ(negativeZero, positiveZero);
    EXPECT_EQ(std::hash<TranscriptArtifact>{}(negativeZero),
              std::hash<TranscriptArtifact>{}(positiveZero));

    TranscriptArtifact decomposed = transcript();
    decomposed.text = "Caf\x65\xCC\x81";
    TranscriptArtifact composed = transcript();
    composed.text = "Caf\xC3\xA9";
    EXPECT_EQ(decomposed, composed);
    EXPECT_EQ(std::hash<TranscriptArtifact>{}(decomposed),
              std::hash<TranscriptArtifact>{}(composed));
}

} // namespace
} // namespace vell

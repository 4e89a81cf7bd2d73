#include "RecordsTestSupport.hpp"
#include "VellCore/Records/DictationRecord.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::roundTrip;
using testing::tree;
using testing::with;
using testing::without;
using K = DecodingError::Kind;

const UUID recordID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const SessionID session{*UUID::parse("0A3B5C7D-1111-4222-8333-444455556666")};
const PipelineRunID run{*UUID::parse("9F0E4A2B-2222-4333-9444-555566667777")};
const UUID termID = *UUID::parse("1B2C3D4E-3333-4444-A555-666677778888");

VocabularyApplication applicationWith(std::vector<std::string> terms) {
    VocabularyApplication a;
    a.plan.modelID = "m";
    a.plan.dictionaryRevision = "r";
    a.plan.reason = "r";
    a.appliedTerms = std::move(terms);
    return a;
}

DictationRecord bareRecord(std::string finalTranscript = "Hello, world!") {
    return DictationRecord::make(recordID, session, run, Date(780000000), "hello world",
                                 std::nullopt, std::move(finalTranscript), "parakeet", std::nullopt,
                                 2.5, 0.4, std::nullopt, {}, std::nullopt, std::nullopt,
                                 std::nullopt, std::nullopt);
}

DictationRecord fullRecord() {
    return DictationRecord::make(
        recordID, session, run, Date(780000000.25), "ship cooper netties", "Ship cooper netties.",
        "Ship Kubernetes.", "parakeet", URL::fileURL("/tmp/dictation.caf"), 2.5, 0.4, 0.0f,
        {DictionaryReplacement{"cooper netties", "Kubernetes", termID}}, std::nullopt,
        applicationWith({"Kubernetes"}),
        DictationCleanupProvenance{DictationStyle::casual, DictationStructure::prose,
                                   DictationContext::general, "qwen", "r1", "VellCleanup@4",
                                   DictationCleanupOutcome::applied, 1.25},
        4);
}

TEST(DictationRecordTests, WordCountCountsGraphemeRunsBetweenWhiteSpace) {
    const struct {
        const char* text;
        std::int64_t words;
    } cases[] = {
        {"", 0},
        {"   ", 0},
        {"\n\n\r\n", 0},
        {"one  two\tthree\nfour", 4},
        {"Hello, world!", 2},
        {"two\xC2\xA0words", 2},            // no-break space separates
        {"a - b", 3},                       // a lone dash is a word
        {"well\xE2\x80\x94then", 1},        // an em dash joins
        {"x\xE3\x80\x80y\xE2\x80\xA8z", 3}, // ideographic space, line separator
        {"zero\xE2\x80\x8Bwidth", 1},       // U+200B is not white space
        {"caf\x65\xCC\x81 ok", 2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bareRecord(c.text).wordCount(), c.words) << c.text;
    }
    DictationRecord spoken = bareRecord("many words in this final text");
    spoken.spokenWordCount = 0;
    EXPECT_EQ(spoken.wordCount(), 0);
}

TEST(DictationRecordTests, PreservedRecognisedText) {
    DictationRecord record = bareRecord("final");
    EXPECT_EQ(record.preservedASRTranscript(), "final");
    record.asrTranscript = "";
    EXPECT_EQ(record.preservedASRTranscript(), "");
}

TEST(DictationRecordTests, NativeTermsDefaultFromTheVocabularyReport) {
    const struct {
        std::optional<std::vector<std::string>> given;
        std::optional<VocabularyApplication> vocabulary;
        std::vector<std::string> stored;
    } cases[] = {
        {std::nullopt, applicationWith({"Kubernetes", "Grafana"}), {"Kubernetes", "Grafana"}},
        {std::nullopt, std::nullopt, {}},
        {std::vector<std::string>{}, applicationWith({"Kubernetes"}), {}},
    };
    for (const auto& c : cases) {
        const auto record =
            DictationRecord::make(recordID, SessionID{recordID}, PipelineRunID{recordID}, Date(0),
                                  "", std::nullopt, "", "m", std::nullopt, 0, 0, std::nullopt, {},
                                  c.given, c.vocabulary, std::nullopt, std::nullopt);
        EXPECT_EQ(record.nativeVocabularyTermsApplied, c.stored);
    }
}

TEST(DictationRecordTests, ReplacingTheAudioFileChangesOnlyThatField) {
    const DictationRecord record = fullRecord();
    const DictationRecord dropped = record.replacingAudioFileURL(std::nullopt);
    EXPECT_FALSE(dropped.audioFileURL);
    EXPECT_FALSE(tree(dropped).contains("audioFileURL"));
    EXPECT_EQ(dropped.replacingAudioFileURL(record.audioFileURL), record);
    const auto moved = record.replacingAudioFileURL(URL::fileURL("/tmp/compact.m4a"));
    EXPECT_EQ(moved.id, record.id);
    EXPECT_EQ(moved.audioFileURL, URL::fileURL("/tmp/compact.m4a"));
    EXPECT_EQ(record.audioFileURL, URL::fileURL("/tmp/dictation.caf"));
}

TEST(DictationRecordTests, RoundTripsWithOptionalsAbsentAndPresent) {
    EXPECT_EQ(roundTrip(bareRecord()), bareRecord());
    EXPECT_EQ(roundTrip(fullRecord()), fullRecord());
    const auto bare = tree(bareRecord());
    EXPECT_EQ(bare["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    for (const char* key : {"asrTranscript", "audioFileURL", "confidence", "vocabularyApplication",
                            "cleanupProvenance", "spokenWordCount"}) {
        EXPECT_FALSE(bare.contains(key)) << key;
    }
    EXPECT_EQ(bare["replacements"], nlohmann::json::array());
    EXPECT_EQ(
        decodeJSON<DictationRecord>(with(tree(fullRecord()), "confidence", nullptr)).confidence,
        std::nullopt);
    EXPECT_EQ(decodeJSON<DictationRecord>(
                  with(tree(fullRecord()), "id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"))
                  .id,
              recordID);
}

TEST(DictationRecordTests, MalformedStoredFormsFail) {
    const auto json = tree(fullRecord());
    for (const char* key : {"id", "sessionID", "pipelineRunID", "createdAt", "rawTranscript",
                            "finalTranscript", "modelID", "audioDuration", "processingDuration",
                            "replacements", "nativeVocabularyTermsApplied"}) {
        EXPECT_TRUE(failsToDecode<DictationRecord>(without(json, key), K::keyNotFound)) << key;
    }
    const std::pair<const char*, ::testing::AssertionResult> failures[] = {
        {"replacements null",
         failsToDecode<DictationRecord>(with(json, "replacements", nullptr), K::valueNotFound)},
        {"fractional spoken word count",
         failsToDecode<DictationRecord>(with(json, "spokenWordCount", 2.5), K::dataCorrupted)},
        {"provenance without outcome", failsToDecode<DictationRecord>(
                                           [&] {
                                               auto j = json;
                                               j["cleanupProvenance"].erase("outcome");
                                               return j.dump();
                                           }(),
                                           K::keyNotFound)},
        {"identifier object as id",
         failsToDecode<DictationRecord>(with(json, "id", json["sessionID"]), K::typeMismatch)},
    };
    for (const auto& [name, result] : failures) {
        EXPECT_TRUE(result) << name;
    }
}

TEST(DictationRecordTests, EqualityAndHash) {
    DictationRecord absent = bareRecord();
    DictationRecord zero = bareRecord();
    zero.confidence = 0.0f;
    EXPECT_NE(absent, zero);

    const DictationRecord a = fullRecord();
    DictationRecord b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<DictationRecord>{}(a), std::hash<DictationRecord>{}(b));

    DictationRecord notANumber = a;
    notANumber.audioDuration = std::nan("");
    EXPECT_NE(notANumber, notANumber);
}

} // namespace
} // namespace vell

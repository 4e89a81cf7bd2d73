#include "../Records/RecordsTestSupport.hpp"
#include "VellCore/Dictation/PinnedASRSession.hpp"
#include "VellCore/Dictation/TranscriptionJob.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace vell {
namespace {

using testing::failsToDecode;
using testing::tree;
using K = DecodingError::Kind;
using Status = TranscriptionJobStatus;
using Destination = TranscriptionOutputDestination;

const UUID jobUUID = *UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
const UUID noteUUID = *UUID::parse("0A3B5C7D-1111-4222-8333-444455556666");

TranscriptionJob job(Destination destination = Destination::dictationHistory(),
                     Status status = Status::pending()) {
    const CapturedAudioArtifact audio{ArtifactID{noteUUID},
                                      SessionID{jobUUID},
                                      URL::fileURL("/tmp/Vell One/jobs/take 1.caf"),
                                      Date(780000000.5),
                                      12.25,
                                      16000,
                                      1};
    return TranscriptionJob(jobUUID, audio, Date(780000001.25), "vell.qwen3-asr-0.6b-mlx-8bit",
                            "rev-7", "English", DictionarySnapshot{"r3", {}},
                            VocabularyPolicy::automatic, DictionaryStrength(70), destination,
                            status, 0, std::nullopt, true);
}

TEST(TranscriptionJobTests, WritesTheStoredFormAndReadsItBackEqual) {
    const TranscriptionJob made = job(Destination::voiceNote(ArtifactID{noteUUID}));
    const std::string written = encodeJSON(made);
    EXPECT_EQ(written.find('\n'), std::string::npos);
    const nlohmann::json stored = nlohmann::json::parse(written);
    EXPECT_EQ(stored["id"], "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(stored["status"], nlohmann::json::parse(R"({"pending":{}})"));
    EXPECT_EQ(stored["destination"],
              nlohmann::json::parse(
                  R"({"voiceNote":{"_0":{"rawValue":"0A3B5C7D-1111-4222-8333-444455556666"}}})"));
    EXPECT_EQ(stored["dictionaryStrength"], nlohmann::json::parse(R"({"value":70})"));
    for (const char* absent : {"lastError", "meetingCapture", "retainAudioAfterSuccess"}) {
        EXPECT_FALSE(stored.contains(absent)) << absent;
    }
    EXPECT_EQ(made.dictionaryRevision(), "r3");

    TranscriptionJob changed = job(Destination::meetingNote(ArtifactID{noteUUID}),
                                   Status::failed("The model is not installed."));
    changed.attemptCount = 5;
    changed.lastError = ModelStoreError(ModelStoreError::DiskFull{});
    changed.retainAudioAfterSuccess = false;
    changed.mayAutoInsert = false;
    for (const TranscriptionJob& original : {made, changed, job()}) {
        EXPECT_EQ(testing::roundTrip(original), original) << encodeJSON(original);
    }
    EXPECT_NE(changed, made);
}

TEST(TranscriptionJobTests, OptionalKeysMayBeMissingAndRequiredOnesMayNot) {
    const nlohmann::json stored = tree(job());
    const TranscriptionJob withoutStrength =
        decodeJSON<TranscriptionJob>(testing::without(stored, "dictionaryStrength"));
    EXPECT_FALSE(withoutStrength.dictionaryStrength.has_value());
    EXPECT_EQ(withoutStrength.resolvedDictionaryStrength(), DictionaryStrength::balanced());
    EXPECT_FALSE(tree(withoutStrength).contains("dictionaryStrength"));
    EXPECT_EQ(job().resolvedDictionaryStrength(), DictionaryStrength(70));

    for (const char* key :
         {"assetRevision", "attemptCount", "audio", "createdAt", "destination", "dictionary", "id",
          "language", "mayAutoInsert", "modelID", "status", "vocabularyPolicy"}) {
        EXPECT_TRUE(failsToDecode<TranscriptionJob>(testing::without(stored, key), K::keyNotFound))
            << key;
        EXPECT_TRUE(
            failsToDecode<TranscriptionJob>(testing::with(stored, key, nullptr), K::valueNotFound))
            << key;
    }
    const struct {
        const char* key;
        nlohmann::json value;
        K kind;
    } wrong[] = {
        {"createdAt", "2025-03-04T09:15:02Z", K::typeMismatch},
        {"attemptCount", "1", K::typeMismatch},
        {"attemptCount", 1.5, K::dataCorrupted},
        {"mayAutoInsert", 1, K::typeMismatch},
        {"id", "not-a-uuid", K::dataCorrupted},
        {"vocabularyPolicy", "sometimes", K::dataCorrupted},
    };
    for (const auto& w : wrong) {
        EXPECT_TRUE(failsToDecode<TranscriptionJob>(testing::with(stored, w.key, w.value), w.kind))
            << w.key;
    }
    EXPECT_EQ(decodeJSON<TranscriptionJob>(
                  testing::with(stored, "id", "e621e1f8-c36c-495a-93fc-0c247a3e6e5f"))
                  .id,
              jobUUID);
}

TEST(TranscriptionJobTests, OneKeyEnumerationsNeedExactlyOneKnownCase) {
    const struct {
        const char* status;
        std::optional<Status> read; // nullopt: fails
    } cases[] = {
        {R"({"running":{}})", Status::running()},
        {R"({"running":{},"queued":{}})", Status::running()},
        {R"({"completed":{"_0":"ignored"}})", Status::completed()},
        {R"({"failed":{"_0":""}})", Status::failed("")},
        {R"({"pending":{},"running":{}})", std::nullopt},
        {R"({"queued":{}})", std::nullopt},
        {R"({"failed":{}})", std::nullopt},
        {R"({"pending":true})", std::nullopt},
    };
    for (const auto& c : cases) {
        const std::string text =
            testing::with(tree(job()), "status", nlohmann::json::parse(c.status));
        if (c.read) {
            EXPECT_EQ(decodeJSON<TranscriptionJob>(text).status, *c.read) << c.status;
        } else {
            EXPECT_THROW(decodeJSON<TranscriptionJob>(text), DecodingError) << c.status;
        }
    }
    try {
        decodeJSON<Status>(R"({"pending":{},"running":{}})");
        ADD_FAILURE() << "two cases decoded";
    } catch (const DecodingError& error) {
        EXPECT_EQ(error.kind(), K::typeMismatch);
        EXPECT_NE(error.detailedDescription().find("Invalid number of keys found, expected one."),
                  std::string::npos);
    }
    EXPECT_THROW(decodeJSON<Destination>(R"({"voiceNote":{}})"), DecodingError);

    EXPECT_FALSE(Status::pending().isTerminal());
    EXPECT_FALSE(Status::running().isTerminal());
    EXPECT_TRUE(Status::completed().isTerminal());
    EXPECT_TRUE(Status::failed("").isTerminal());
    EXPECT_NE(Status::failed("a"), Status::failed("b"));
}

TEST(TranscriptionJobTests, EventsCompareTheirPayloads) {
    using Kind = JobEvent::Kind;
    EXPECT_NE((JobEvent{jobUUID, "m", Kind::completed(0)}),
              (JobEvent{jobUUID, "m", Kind::completed(1)}));
    EXPECT_NE((JobEvent{jobUUID, "m", Kind::enqueued(true)}),
              (JobEvent{jobUUID, "m", Kind::enqueued(false)}));
    EXPECT_NE((JobEvent{jobUUID, "m", Kind::failed("a")}),
              (JobEvent{jobUUID, "m", Kind::failed("b")}));
    EXPECT_EQ((JobEvent{jobUUID, "m", Kind::paused()}), (JobEvent{jobUUID, "m", Kind::paused()}));
    EXPECT_NE((JobEvent{jobUUID, "m", Kind::paused()}), (JobEvent{jobUUID, "n", Kind::paused()}));
}

TEST(TranscriptionJobTests, NonFiniteNumbersCannotBeWritten) {
    TranscriptionJob broken = job();
    broken.audio.duration = std::numeric_limits<double>::infinity();
    EXPECT_THROW(encodeJSON(broken), std::exception);
}

} // namespace
} // namespace vell

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/tests/MeetingCapture/MeetingCaptureFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>

namespace vell {
namespace {

using testing::fixedUUID;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

TranscriptArtifact transcriptFixture() {
    TranscriptArtifact transcript;
    transcript.id = ArtifactID{fixedUUID(30)};
    transcript.sessionID = SessionID{fixedUUID(200)};
    transcript.inputAudioID = ArtifactID{fixedUUID(2)};
    transcript.unmodifiedText = "hello vel one";
    transcript.text = "hello Vell One";
    transcript.audioDuration = 90;
    transcript.modelID = "parakeet-tdt-0.6b-v3";
    transcript.adapterVersion = "VellSpeech@7";
    transcript.createdAt = Date(757382500);
    return transcript;
}

MeetingTranscript meetingTranscriptFixture() {
    MeetingTranscript::Contents contents;
    contents.sessionID = SessionID{fixedUUID(200)};
    contents.startedAt = Date(757382400);
    contents.speakerEvidence = {{"S1", 0, 4.5}};
    contents.revision = 3;
    return MeetingTranscript(std::move(contents));
}

MeetingAnalysisRecord record(std::vector<DictionaryReplacement> replacements,
                             std::vector<SpeakerTurn> turns,
                             std::optional<MeetingTranscript> document) {
    return MeetingAnalysisRecord(
        ArtifactID{fixedUUID(40)}, ArtifactID{fixedUUID(1)}, Date(757382600),
        RecordingAnalysisExecutionPlan(PipelineRunID{fixedUUID(41)}, SessionID{fixedUUID(200)},
                                       "parakeet-tdt-0.6b-v3", "ls-eend", "dict-3", false,
                                       std::nullopt, Date(757382495)),
        transcriptFixture(), std::move(replacements), std::move(turns), std::move(document));
}

MeetingStageFailure failure() {
    return {DiagnosticCause(Reason::speakerAnalysisFailed, Domain::none, std::nullopt), "ls-eend",
            MeetingAudioTrackKind::system};
}

TEST(MeetingAnalysisRecord, RoundTrip) {
    DictionaryReplacement replacement;
    replacement.original = "vel one";
    replacement.replacement = "Vell One";
    const auto cases = {
        record({}, {}, std::nullopt),
        record({replacement}, {{"S1", 0, 4.5}, {"S2", 4.5, 9}}, meetingTranscriptFixture()),
    };
    for (const auto& original : cases) {
        const auto text = encodeJSON(original);
        const auto value = nlohmann::json::parse(text);
        EXPECT_TRUE(value.at("replacements").is_array());
        EXPECT_TRUE(value.at("speakerTurns").is_array());
        EXPECT_EQ(value.contains("meetingTranscript"), original.meetingTranscript.has_value());
        const auto decoded = decodeJSON<MeetingAnalysisRecord>(text);
        EXPECT_EQ(decoded, original);
        EXPECT_EQ(std::hash<MeetingAnalysisRecord>{}(decoded),
                  std::hash<MeetingAnalysisRecord>{}(original));
    }
}

TEST(MeetingAnalysisRecord, StageFailuresStayInMemory) {
    auto withFailures = record({}, {}, std::nullopt);
    withFailures.setSpeakerFailure(failure());
    withFailures.setRecoveryFailure(failure());
    const auto plain = record({}, {}, std::nullopt);
    EXPECT_EQ(withFailures, plain);
    EXPECT_EQ(std::hash<MeetingAnalysisRecord>{}(withFailures),
              std::hash<MeetingAnalysisRecord>{}(plain));
    EXPECT_EQ(encodeJSON(withFailures), encodeJSON(plain));
    const auto readBack = decodeJSON<MeetingAnalysisRecord>(encodeJSON(withFailures));
    EXPECT_EQ(readBack.speakerFailure(), std::nullopt);
    EXPECT_EQ(readBack.recoveryFailure(), std::nullopt);

    // Setting a failure on one copy leaves the other copies alone.
    auto copy = plain;
    copy.setSpeakerFailure(failure());
    EXPECT_EQ(plain.speakerFailure(), std::nullopt);
    EXPECT_EQ(copy.speakerFailure(), failure());
}

TEST(MeetingAnalysisRecord, DecodingFailures) {
    const auto good = nlohmann::json::parse(encodeJSON(record({}, {}, std::nullopt)));
    struct Case {
        const char* name;
        void (*change)(nlohmann::json&);
        DecodingError::Kind kind;
    };
    using K = DecodingError::Kind;
    const Case cases[] = {
        {"no replacements", [](nlohmann::json& j) { j.erase("replacements"); }, K::keyNotFound},
        {"no speakerTurns", [](nlohmann::json& j) { j.erase("speakerTurns"); }, K::keyNotFound},
        {"null plan", [](nlohmann::json& j) { j["plan"] = nullptr; }, K::valueNotFound},
        {"null speakerTurns", [](nlohmann::json& j) { j["speakerTurns"] = nullptr; },
         K::valueNotFound},
        {"turn without endTime",
         [](nlohmann::json& j) {
             j["speakerTurns"] = {{{"speakerID", "S1"}, {"startTime", 1}}};
         },
         K::keyNotFound},
        {"plan without stages", [](nlohmann::json& j) { j["plan"].erase("stages"); },
         K::keyNotFound},
    };
    for (const auto& c : cases) {
        auto value = good;
        c.change(value);
        try {
            decodeJSON<MeetingAnalysisRecord>(value.dump());
            ADD_FAILURE() << c.name << " decoded";
        } catch (const DecodingError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.name;
        }
    }
    auto nullDocument = good;
    nullDocument["meetingTranscript"] = nullptr;
    EXPECT_EQ(decodeJSON<MeetingAnalysisRecord>(nullDocument.dump()).meetingTranscript,
              std::nullopt);
}

TEST(MeetingAnalysisRecord, DocumentPresenceMatters) {
    const auto without = record({}, {}, std::nullopt);
    const auto with = record({}, {}, meetingTranscriptFixture());
    EXPECT_NE(without, with);
    EXPECT_NE(std::hash<MeetingAnalysisRecord>{}(without),
              std::hash<MeetingAnalysisRecord>{}(with));
    // Turn order is part of the value.
    EXPECT_NE(record({}, {{"S1", 0, 1}, {"S2", 1, 2}}, std::nullopt),
              record({}, {{"S2", 1, 2}, {"S1", 0, 1}}, std::nullopt));
}

} // namespace
} // namespace vell

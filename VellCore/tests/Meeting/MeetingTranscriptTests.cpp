#include "MeetingTranscriptFixtures.hpp"

#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vell {
namespace {

using namespace meeting_test;
using State = MeetingTextState;
using Status = MeetingAlignmentStatus;
using Track = MeetingAudioTrackKind;

MeetingWordAlignment alignment(std::int64_t textRevision, Status status,
                               std::vector<TranscriptToken> tokens = {}) {
    return {.textRevision = textRevision, .status = status, .modelID = "aligner", .tokens = tokens};
}

MeetingWordAlignment failed(std::int64_t textRevision) {
    return alignment(textRevision, Status::failed);
}

// ---- Construction and JSON ------------------------------------------------------------------

TEST(MeetingTranscript, ConstructionNormalisesItsInputs) {
    const auto first = segment({.id = 1, .tokens = words({"one"}, {1})});
    auto sameID = segment({.id = 1, .tokens = words({"two"}, {1})});
    const auto foreign = segment({.id = 2, .tokens = words({"x"}, {1}), .sessionID = otherSession});
    const auto later = segment({.id = 3, .offset = 5, .tokens = words({"three"}, {1})});

    const MeetingTranscript transcript({.sessionID = session,
                                        .startedAt = meetingStart,
                                        .sources = {first, foreign, later, sameID},
                                        .speakerEvidence = {{"B", 3, 4}, {"A", 1, 2}},
                                        .speakerOrder = {"system:B"},
                                        .revision = 7,
                                        .pauses = std::vector<MeetingRecordingPause>{}});
    EXPECT_EQ(transcript.sources, (std::vector<MeetingLiveTranscriptSegment>{sameID, later}));
    EXPECT_EQ(transcript.revision, 7);
    EXPECT_EQ(transcript.speakerOrder, (std::vector<std::string>{"system:B", "system:A"}));
    EXPECT_EQ(transcript.pauses(), std::nullopt);
    EXPECT_EQ(encodeJSON(transcript).find("pauses"), std::string::npos);
}

TEST(MeetingTranscript, JSONRoundTripAndEquality) {
    MeetingTranscript transcript(
        {.sessionID = session,
         .startedAt = meetingStart,
         .configuration =
             MeetingTranscriptionConfiguration{.asrModelID = "m",
                                               .language = std::nullopt,
                                               .dictionary = DictionarySnapshot::empty(),
                                               .vocabularyPolicy = VocabularyPolicy::disabled,
                                               .dictionaryStrength = DictionaryStrength(0)},
         .sources = {segment({.id = 1, .tokens = words({"hi"}, {1})})},
         .speakerEvidence = {{"A", 1, 2}},
         .speakerNames = {{"system:A", "Ann"}},
         .speakerStatus = MeetingSpeakerStatus::complete,
         .transcriptionStatus = MeetingTranscriptionStatus::complete,
         .diarizationModelID = "d",
         .revision = 3,
         .speakerEvidenceRevision = 2,
         .pauses = std::vector<MeetingRecordingPause>{
             {meetingStart + 5, meetingStart + 8, meetingStart + 5}}});
    const auto decoded = decodeJSON<MeetingTranscript>(encodeJSON(transcript));
    EXPECT_EQ(decoded, transcript);
    EXPECT_EQ(std::hash<MeetingTranscript>{}(decoded), std::hash<MeetingTranscript>{}(transcript));

    auto bumped = transcript;
    bumped.revision += 1;
    EXPECT_NE(bumped, transcript);
    auto renamed = transcript;
    renamed.speakerNames = {{"system:A", "Anne"}};
    EXPECT_NE(renamed, transcript);
}

const std::string minimalJSON =
    R"({"sessionID":{"rawValue":"5E55105E-0000-4000-8000-000000000001"},)"
    R"("startedAt":1000,"sources":[],"speakerEvidence":[],)"
    R"("speakerNames":{},"speakerOrder":[],)"
    R"("transcriptionStatus":"live","speakerStatus":"off","revision":4)";

TEST(MeetingTranscript, DecodingTakesFieldsAsWritten) {
    const auto minimal = decodeJSON<MeetingTranscript>(minimalJSON + "}");
    EXPECT_EQ(minimal.configuration, std::nullopt);
    EXPECT_EQ(minimal.diarizationModelID, std::nullopt);
    EXPECT_EQ(minimal.speakerEvidenceRevision(), std::nullopt);
    EXPECT_EQ(minimal.pauses(), std::nullopt);
    auto expected = document();
    expected.revision = 4;
    EXPECT_EQ(minimal, expected);

    // An empty pause list read from storage stays present and is written again.
    const auto withEmptyPauses = decodeJSON<MeetingTranscript>(minimalJSON + R"(,"pauses":[]})");
    ASSERT_TRUE(withEmptyPauses.pauses().has_value());
    EXPECT_NE(withEmptyPauses, minimal);
    EXPECT_NE(encodeJSON(withEmptyPauses).find(R"("pauses":[])"), std::string::npos);

    // Sources keep the written order and are not merged again.
    auto late = segment({.id = 1, .offset = 9, .tokens = words({"late"}, {1})});
    auto early = segment({.id = 1, .offset = 1, .tokens = words({"early"}, {1})});
    const std::string withSources =
        minimalJSON + R"(,"sources":[)" + encodeJSON(late) + "," + encodeJSON(early) + "]}";
    const auto decoded = decodeJSON<MeetingTranscript>(withSources);
    EXPECT_EQ(decoded.sources, (std::vector<MeetingLiveTranscriptSegment>{late, early}));
}

TEST(MeetingTranscript, DecodingFailures) {
    const std::string withoutRevision =
        R"({"sessionID":{"rawValue":"5E55105E-0000-4000-8000-000000000001"},)"
        R"("startedAt":1000,"sources":[],"speakerEvidence":[],"speakerNames":{},)"
        R"("speakerOrder":[],"transcriptionStatus":"live","speakerStatus":"off"})";
    const std::string withoutOrder =
        R"({"sessionID":{"rawValue":"5E55105E-0000-4000-8000-000000000001"},)"
        R"("startedAt":1000,"sources":[],"speakerEvidence":[],"speakerNames":{},)"
        R"("transcriptionStatus":"live","speakerStatus":"off","revision":1})";
    const std::string badStatus = minimalJSON + R"(,"transcriptionStatus":"done"})";
    for (const auto& text : {withoutRevision, withoutOrder}) {
        EXPECT_THROW(decodeJSON<MeetingTranscript>(text), DecodingError) << text;
    }
    // A repeated key: the JSON layer keeps the last, which names no status.
    EXPECT_THROW(decodeJSON<MeetingTranscript>(badStatus), DecodingError);
}

TEST(MeetingLiveTranscriptSegment, JSONForm) {
    auto plain = segment({.id = 1, .tokens = words({"hi"}, {1})});
    const std::string text = encodeJSON(plain);
    EXPECT_EQ(text.find("recognition"), std::string::npos);
    EXPECT_EQ(text.find("alignment"), std::string::npos);
    EXPECT_EQ(decodeJSON<MeetingLiveTranscriptSegment>(text), plain);

    auto full = plain;
    full.recognition = revision(1, 2);
    full.alignment = alignment(2, Status::pending);
    EXPECT_NE(full, plain);
    EXPECT_EQ(decodeJSON<MeetingLiveTranscriptSegment>(encodeJSON(full)), full);
    EXPECT_EQ(full.withAlignment(std::nullopt).alignment, std::nullopt);
    EXPECT_EQ(full.withAlignment(std::nullopt).recognition, full.recognition);
    EXPECT_EQ(MeetingLiveTranscriptSegment::make(full.id, full.sessionID, full.track,
                                                 full.startedAt, full.duration, full.transcript,
                                                 full.recognition, full.alignment),
              full);

    auto withoutTranscript = nlohmann::json::parse(text);
    withoutTranscript.erase("transcript");
    EXPECT_THROW(decodeJSON<MeetingLiveTranscriptSegment>(withoutTranscript.dump()), DecodingError);
    auto badTrack = nlohmann::json::parse(text);
    badTrack["track"] = "speaker";
    EXPECT_THROW(decodeJSON<MeetingLiveTranscriptSegment>(badTrack.dump()), DecodingError);
}

// ---- accept -----------------------------------------------------------------------------------

TEST(MeetingTranscript, AcceptNormalisesAlignmentsThatDoNotFitTheirText) {
    const auto tokens = words({"hello", "there"}, {0, 1});
    const struct {
        const char* name;
        std::optional<MeetingRecognitionRevision> recognition;
        MeetingWordAlignment given;
        MeetingWordAlignment stored;
    } cases[] = {
        {"complete with one character off", revision(1, 2),
         alignment(2, Status::complete, words({"hello", "therf"}, {0, 1})), failed(2)},
        {"pending for an older revision", revision(1, 4), alignment(3, Status::pending), failed(4)},
        {"pending without revisions", std::nullopt, alignment(0, Status::pending),
         alignment(0, Status::pending)},
        {"revision 1 without revisions", std::nullopt, alignment(1, Status::pending), failed(0)},
        {"complete and usable", revision(1, 2), alignment(2, Status::complete, tokens),
         alignment(2, Status::complete, tokens)},
        {"unavailable for its revision", revision(1, 2), alignment(2, Status::unavailable),
         alignment(2, Status::unavailable)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document();
        transcript.accept(segment(
            {.id = 1, .tokens = tokens, .recognition = c.recognition, .alignment = c.given}));
        ASSERT_EQ(transcript.sources.size(), 1u);
        EXPECT_EQ(transcript.sources[0].alignment, c.stored);
        EXPECT_EQ(transcript.revision, 1);
    }
}

TEST(MeetingWordAlignment, UsableOnlyForItsTextRevisionAndDuration) {
    const auto aligned = [](std::vector<TranscriptToken> tokens, Status status = Status::complete,
                            std::int64_t textRevision = 1) {
        return alignment(textRevision, status, std::move(tokens));
    };
    const double nan = std::nan("");
    const struct {
        const char* name;
        MeetingWordAlignment alignment;
        std::string text;
        bool usable;
    } cases[] = {
        {"matching", aligned({token("a", 0, 1), token(" b", 1, 2)}), "a b", true},
        {"end at duration plus 1 ms", aligned({token("a", 0, 10.001)}), "a", true},
        {"end past duration plus 1 ms", aligned({token("a", 0, 10.0011)}), "a", false},
        {"start equal to end", aligned({token("a", 1, 1)}), "a", false},
        {"negative start", aligned({token("a", -0.1, 1)}), "a", false},
        {"NaN time", aligned({token("a", nan, 1)}), "a", false},
        {"blank removed", aligned({token("a", 0, 1), token("b", 1, 2)}), "a b", false},
        {"case differs", aligned({token("A", 0, 1)}), "a", false},
        {"composed and decomposed", aligned({token("caf\u00e9", 0, 1)}), "cafe\u0301", true},
        {"out of time order", aligned({token("a", 1, 2), token("b", 0, 1)}), "ab", true},
        {"other revision", aligned({token("a", 0, 1)}, Status::complete, 2), "a", false},
        {"pending", aligned({token("a", 0, 1)}, Status::pending), "a", false},
        {"no tokens", aligned({}), "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.alignment.isUsable(c.text, 10, 1), c.usable) << c.name;
    }
    const auto withoutModel = MeetingWordAlignment{
        .textRevision = 0, .status = Status::unavailable, .modelID = std::nullopt, .tokens = {}};
    EXPECT_EQ(encodeJSON(withoutModel), R"({"status":"unavailable","textRevision":0,"tokens":[]})");
    EXPECT_EQ(decodeJSON<MeetingWordAlignment>(encodeJSON(withoutModel)), withoutModel);
    EXPECT_THROW(
        decodeJSON<MeetingWordAlignment>(R"({"status":"done","textRevision":0,"tokens":[]})"),
        DecodingError);
}

struct AcceptStep {
    const char* name;
    MeetingLiveTranscriptSegment segment;
    std::vector<int> sourceIDs; // the stored segments' ids afterwards, in order
    int expectedAt = -1;        // position that must now hold exactly `segment`
    std::int64_t revision;
};

void runSteps(const std::vector<AcceptStep>& steps) {
    auto transcript = document();
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        transcript.accept(step.segment);
        std::vector<int> ids;
        for (const auto& source : transcript.sources) {
            ids.push_back(source.id.rawValue.bytes()[15]);
        }
        EXPECT_EQ(ids, step.sourceIDs);
        if (step.expectedAt >= 0) {
            EXPECT_EQ(transcript.sources.at(static_cast<std::size_t>(step.expectedAt)),
                      step.segment);
        }
        EXPECT_EQ(transcript.revision, step.revision);
    }
}

TEST(MeetingTranscript, AcceptMergesRevisionsOfOneUtterance) {
    const auto tokens = words({"hi", "there"}, {1, 2});
    const auto draft = [&](int id, std::int64_t n, Track track = Track::system) {
        return segment({.id = id, .track = track, .tokens = tokens, .recognition = revision(1, n)});
    };
    runSteps({
        {"first draft", draft(1, 1), {1}, 0, 1},
        {"another segment", segment({.id = 9, .offset = 20, .tokens = tokens}), {1, 9}, 1, 2},
        {"draft 2 replaces in place", draft(2, 2), {2, 9}, 0, 3},
        {"draft 1 after draft 2 is ignored", draft(3, 1), {2, 9}, -1, 3},
        {"the same segment again", draft(2, 2), {2, 9}, 0, 3},
        {"same utterance on the other track", draft(4, 2, Track::microphone), {2, 9, 4}, 2, 4},
        {"another session",
         segment({.id = 5, .tokens = tokens, .sessionID = otherSession}),
         {2, 9, 4},
         -1,
         4},
        {"same id without revisions replaces",
         segment({.id = 9, .offset = 21, .tokens = tokens}),
         {2, 9, 4},
         1,
         5},
    });
}

TEST(MeetingTranscript, AcceptKeepsCommittedTextAndGoodAlignments) {
    const auto tokens = words({"hi", "there"}, {1, 2});
    const auto good = alignment(5, Status::complete, tokens);
    const auto committed = [&](int id, std::vector<TranscriptToken> t,
                               std::optional<MeetingWordAlignment> a = std::nullopt) {
        return segment({.id = id,
                        .tokens = t,
                        .recognition = revision(1, 5, State::committed),
                        .alignment = a});
    };
    const auto other = words({"hi", "their"}, {1, 2});
    const auto unusable = alignment(5, Status::complete, words({"x"}, {1}));
    auto storedUnusable = committed(7, tokens, unusable);
    storedUnusable.alignment = failed(5);
    runSteps({
        {"committed 5", committed(1, tokens), {1}, 0, 1},
        {"committed 5 with other text is ignored", committed(2, other), {1}, -1, 1},
        {"committed 5 with a complete alignment replaces", committed(3, tokens, good), {3}, 0, 2},
        {"an unusable alignment does not displace the good one",
         committed(4, tokens, unusable),
         {3},
         -1,
         2},
        {"a pending alignment does not displace a complete one",
         committed(5, tokens, alignment(5, Status::pending)),
         {3},
         -1,
         2},
        {"a later draft of a committed utterance is ignored",
         segment({.id = 6, .tokens = tokens, .recognition = revision(1, 6)}),
         {3},
         -1,
         2},
    });
    // Without a good alignment held, the unusable one is stored as failed.
    runSteps({
        {"committed 5", committed(1, tokens), {1}, 0, 1},
        {"same text, unusable alignment: kept out", committed(7, tokens, unusable), {1}, -1, 1},
    });
}

// ---- speaker evidence and the other changes ----------------------------------------------------

TEST(MeetingTranscript, SpeakerEvidenceRevisions) {
    auto transcript = document(MeetingSpeakerStatus::listening);
    transcript.applySpeakerEvidence({{"X", 5, 6}, {"Y", 2, 3}}, MeetingSpeakerStatus::identifying,
                                    std::nullopt);
    EXPECT_EQ(transcript.speakerEvidenceRevision(), 1);
    EXPECT_EQ(transcript.speakerOrder, (std::vector<std::string>{"system:Y", "system:X"}));
    EXPECT_EQ(transcript.speakerStatus, MeetingSpeakerStatus::identifying);
    EXPECT_EQ(transcript.revision, 1);

    transcript.applySpeakerEvidence({{"X", 1, 2}, {"Z", 0, 1}}, MeetingSpeakerStatus::complete, 3);
    EXPECT_EQ(transcript.speakerEvidenceRevision(), 3);
    EXPECT_EQ(transcript.speakerOrder,
              (std::vector<std::string>{"system:Y", "system:X", "system:Z"}));
    EXPECT_EQ(transcript.revision, 2);

    const auto before = transcript;
    transcript.applySpeakerEvidence({}, MeetingSpeakerStatus::failed, 2);
    transcript.applySpeakerEvidence({}, MeetingSpeakerStatus::failed, 3);
    EXPECT_EQ(transcript, before) << "stale evidence changes nothing, the status included";

    transcript.applySpeakerEvidence({}, MeetingSpeakerStatus::complete, std::nullopt);
    EXPECT_EQ(transcript.speakerEvidenceRevision(), 4);
    EXPECT_TRUE(transcript.speakerEvidence.empty());
}

TEST(MeetingTranscript, NamesPausesAndRebasing) {
    auto transcript = document();
    transcript.renameSpeaker("system:A", "  Ann\n");
    EXPECT_EQ(transcript.speakerNames.at("system:A"), "Ann");
    transcript.renameSpeaker("system:A", "   ");
    EXPECT_FALSE(transcript.speakerNames.contains("system:A"));
    EXPECT_EQ(transcript.revision, 2);

    transcript.recordPauses({});
    EXPECT_EQ(transcript.revision, 2);
    const std::vector<MeetingRecordingPause> pauses{
        {meetingStart + 1, std::nullopt, meetingStart + 1}};
    transcript.recordPauses(pauses);
    transcript.recordPauses(pauses);
    EXPECT_EQ(transcript.revision, 3);
    transcript.recordPauses({});
    EXPECT_EQ(transcript.pauses(), std::nullopt);
    EXPECT_EQ(transcript.revision, 4);

    transcript.speakerEvidence = {{"A", 1, 2}};
    transcript.rebase(meetingStart - 2);
    EXPECT_EQ(transcript.speakerEvidence, (std::vector<SpeakerTurn>{{"A", 3, 4}}));
    transcript.rebase(meetingStart - 2);
    EXPECT_EQ(transcript.revision, 6);

    auto earlier = document();
    earlier.revision = 10;
    earlier.speakerNames = {{"system:B", "Bo"}};
    earlier.speakerOrder = {"system:B"};
    auto replacement = document();
    replacement.revision = 4;
    replacement.speakerOrder = {"system:A", "system:B"};
    auto foreign = MeetingTranscript({.sessionID = otherSession, .startedAt = meetingStart});
    foreign.revision = 50;
    auto unchanged = replacement;
    unchanged.preserveSpeakerNames(foreign);
    EXPECT_EQ(unchanged, replacement);
    replacement.preserveSpeakerNames(earlier);
    EXPECT_EQ(replacement.revision, 11);
    EXPECT_EQ(replacement.speakerEvidenceRevision(), 0);
    EXPECT_EQ(replacement.speakerNames, earlier.speakerNames);
    EXPECT_EQ(replacement.speakerOrder, (std::vector<std::string>{"system:B", "system:A"}));
}

TEST(MeetingTranscript, FinishedAndTimingStatus) {
    const auto tokens = words({"a"}, {1});
    const auto plain = segment({.id = 1, .tokens = tokens});
    const auto untimed = segment({.id = 2, .text = "b"});
    const auto withAlignment = [](MeetingLiveTranscriptSegment s, Status status) {
        s.alignment = alignment(0, status);
        return s;
    };
    auto transcript = document();
    EXPECT_EQ(transcript.timingStatus(), MeetingTimingStatus::complete);
    transcript.transcriptionStatus = MeetingTranscriptionStatus::complete;
    transcript.sources = {plain};
    EXPECT_TRUE(transcript.isFinished());
    EXPECT_EQ(transcript.timingStatus(), MeetingTimingStatus::complete);

    transcript.speakerStatus = MeetingSpeakerStatus::failed;
    EXPECT_FALSE(transcript.isFinished());
    transcript.speakerStatus = MeetingSpeakerStatus::complete;
    transcript.sources = {plain,
                          segment({.id = 3, .tokens = tokens, .recognition = revision(1, 1)})};
    EXPECT_FALSE(transcript.isFinished()) << "a draft is still open";

    transcript.sources = {withAlignment(untimed, Status::unavailable)};
    EXPECT_EQ(transcript.timingStatus(), MeetingTimingStatus::approximate);
    transcript.sources = {withAlignment(plain, Status::pending)};
    EXPECT_EQ(transcript.timingStatus(), MeetingTimingStatus::refining);
    EXPECT_FALSE(transcript.isFinished());
    transcript.sources = {withAlignment(plain, Status::pending),
                          withAlignment(untimed, Status::failed)};
    EXPECT_EQ(transcript.timingStatus(), MeetingTimingStatus::incomplete);
}

} // namespace
} // namespace vell

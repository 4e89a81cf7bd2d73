#include "MeetingTranscriptFixtures.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace meeting_test;

TEST(MeetingTranscriptReading, Timestamps) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "00:00"},
                 {59.99, "00:59"},
                 {605, "10:05"},
                 {3599.999, "59:59"},
                 {3600, "1:00:00"},
                 {3725.9, "1:02:05"},
                 {360000, "100:00:00"},
                 {-4, "00:00"},
                 {std::nan(""), "00:00"},
                 {INFINITY, "00:00"},
                 {1e300, "2500000000000000:00:00"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingTranscript::timestamp(c.seconds), c.text) << c.seconds;
    }
}

TEST(MeetingTranscriptReading, PauseLengths) {
    const struct {
        double seconds;
        const char* text;
    } cases[] = {{0, "1 sec"},
                 {0.4, "1 sec"},
                 {-5, "1 sec"},
                 {INFINITY, "1 sec"},
                 {59.4, "59 sec"},
                 {59.5, "1 min"},
                 {89, "1 min"},
                 {90, "2 min"},
                 {3570, "1 hr"},
                 {3900, "1 hr 5 min"},
                 {7200, "2 hr"},
                 {5430, "1 hr 31 min"},
                 {1e300, "2500000000000000 hr"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MeetingTranscriptPauseMarker::durationText(c.seconds), c.text) << c.seconds;
    }
    EXPECT_EQ((MeetingTranscriptPauseMarker{12, std::nullopt}.text()), "Paused");
    EXPECT_EQ((MeetingTranscriptPauseMarker{12, 95.0}.text()), "Paused for 2 min");
}

TEST(MeetingTranscriptReading, DisplayNames) {
    auto transcript = document();
    transcript.speakerOrder = {"system:A", "system:B", "system:C", "system:B"};
    transcript.speakerNames = {{"system:B", "Bea"}, {"system:empty", ""}};
    const struct {
        const char* id;
        const char* name;
    } cases[] = {{"source:microphone", "You"}, {"source:system", "Remote audio"},
                 {"unassigned", "Unassigned"}, {"system:A", "Speaker 1"},
                 {"system:B", "Bea"},          {"system:C", "Speaker 3"},
                 {"system:empty", ""},         {"system:Z", "Unassigned"},
                 {"system:a", "Unassigned"}};
    for (const auto& c : cases) {
        EXPECT_EQ(transcript.displayName(c.id), c.name) << c.id;
    }
    transcript.speakerNames["source:microphone"] = "Me";
    EXPECT_EQ(transcript.displayName("source:microphone"), "Me");
}

MeetingTranscriptTurn turnAt(double start, std::string id = "t") {
    MeetingTranscriptTurn turn;
    turn.id = std::move(id);
    turn.startTime = start;
    turn.endTime = start + 1;
    return turn;
}

MeetingRecordingPause pauseAt(double position, std::optional<double> length = 3) {
    const Date pausedAt = meetingStart + 500 + position;
    return {.pausedAt = pausedAt,
            .resumedAt = length ? std::optional<Date>(pausedAt + *length) : std::nullopt,
            .position = meetingStart + position};
}

std::vector<std::string> describe(const std::vector<MeetingTranscriptItem>& items) {
    std::vector<std::string> result;
    for (const auto& item : items) {
        if (const auto* turn = item.turnValue()) {
            result.push_back("turn " + turn->id);
        } else {
            const auto* marker = item.pauseValue();
            result.push_back("pause " + MeetingTranscript::timestamp(marker->time) + " " +
                             marker->text());
        }
    }
    return result;
}

TEST(MeetingTranscriptReading, ReadingItemsInterleavePausesByTime) {
    const std::vector<MeetingTranscriptTurn> turns{turnAt(10, "a"), turnAt(30, "b")};
    const struct {
        const char* name;
        std::vector<MeetingRecordingPause> pauses;
        std::optional<double> through;
        std::vector<std::string> items;
    } cases[] = {
        {"no pauses", {}, std::nullopt, {"turn a", "turn b"}},
        {"pause at a turn's start comes first",
         {pauseAt(10)},
         std::nullopt,
         {"pause 00:10 Paused for 3 sec", "turn a", "turn b"}},
        {"pause after the last start comes last",
         {pauseAt(30.001, std::nullopt)},
         std::nullopt,
         {"turn a", "turn b", "pause 00:30 Paused"}},
        {"equal times keep stored order",
         {pauseAt(20, 5), pauseAt(20, 70)},
         std::nullopt,
         {"turn a", "pause 00:20 Paused for 5 sec", "pause 00:20 Paused for 1 min", "turn b"}},
        {"before the meeting start sorts first at 0",
         {pauseAt(20), pauseAt(-7)},
         std::nullopt,
         {"pause 00:00 Paused for 3 sec", "turn a", "pause 00:20 Paused for 3 sec", "turn b"}},
        {"resumed before paused",
         {pauseAt(40, -2)},
         std::nullopt,
         {"turn a", "turn b", "pause 00:40 Paused for 1 sec"}},
        {"limit keeps markers up to it",
         {pauseAt(60), pauseAt(60.5)},
         60.0,
         {"turn a", "turn b", "pause 01:00 Paused for 3 sec"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document();
        transcript.recordPauses(c.pauses);
        EXPECT_EQ(describe(transcript.readingItems(turns, c.through)), c.items);
    }
}

TEST(MeetingTranscriptReading, PlainTextOfPausesAlone) {
    auto transcript = document();
    EXPECT_EQ(transcript.plainText(), "");
    transcript.recordPauses({pauseAt(12, 95), pauseAt(70, std::nullopt)});
    EXPECT_EQ(transcript.plainText(), "[00:12] Paused for 2 min\n\n[01:10] Paused");
}

// The reading example: the user's turn, a resumed pause, then an identified speaker's turn.
TEST(MeetingTranscriptReading, PlainTextOfTurnsAndPauses) {
    auto transcript = document(MeetingSpeakerStatus::complete);
    transcript.speakerEvidence = {{"S1", 129, 135}};
    transcript.speakerOrder = {"system:S1"};
    transcript.accept(segment({.id = 1,
                               .track = MeetingAudioTrackKind::microphone,
                               .offset = 5.2,
                               .tokens = words({"Shall", "we", "start"}, {0, 0.5, 1})}));
    transcript.accept(segment({.id = 2,
                               .offset = 130.4,
                               .tokens = words({"Yes", "let", "us", "begin"}, {0, 0.5, 1, 1.5})}));
    transcript.recordPauses({pauseAt(12, 95)});
    EXPECT_EQ(transcript.plainText(), "[00:05] You: Shall we start\n\n"
                                      "[00:12] Paused for 2 min\n\n"
                                      "[02:10] Speaker 1: Yes let us begin");
    transcript.recordPauses({pauseAt(12, std::nullopt)});
    EXPECT_EQ(transcript.plainText(), "[00:05] You: Shall we start\n\n"
                                      "[00:12] Paused\n\n"
                                      "[02:10] Speaker 1: Yes let us begin");
}

} // namespace
} // namespace vell

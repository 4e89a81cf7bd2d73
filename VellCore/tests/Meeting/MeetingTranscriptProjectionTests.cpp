#include "MeetingTranscriptFixtures.hpp"

#include "VellCore/Meeting/MeetingTranscriptParagraph.hpp"
#include "VellCore/Meeting/MeetingTranscriptWord.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

using namespace meeting_test;
using Track = MeetingAudioTrackKind;
using Precision = TranscriptTimingPrecision;

struct TurnSummary {
    std::string speakerID;
    double startTime;
    std::string text;
    friend bool operator==(const TurnSummary&, const TurnSummary&) = default;
    friend std::ostream& operator<<(std::ostream& out, const TurnSummary& t) {
        return out << "{" << t.speakerID << " @" << t.startTime << " \"" << t.text << "\"}";
    }
};

std::vector<TurnSummary> summary(const std::vector<MeetingTranscriptTurn>& turns) {
    std::vector<TurnSummary> result;
    for (const auto& turn : turns) {
        result.push_back({turn.speakerID, turn.startTime, turn.text});
    }
    return result;
}

const std::string you = "source:microphone";
const std::string remote = "source:system";

// ---- words ----------------------------------------------------------------------------------

TEST(MeetingTranscriptWord, AssembleGroupsTokensIntoWords) {
    const auto words = MeetingTranscriptWord::assemble(
        {token("Hel", 0, 0.2), token("lo", 0.2, 0.4), token(" world", 0.5, 0.9),
         token(",", 0.9, 1.5), token("", 1.5, 1.6), token(" bad", 2, 1), token(" end", 2, 2.5)},
        -0.1);
    ASSERT_EQ(words.size(), 3u);
    EXPECT_EQ(words[0].index, 0);
    EXPECT_EQ(words[0].text, "Hello");
    EXPECT_DOUBLE_EQ(words[0].startTime, 0);
    EXPECT_EQ(words[1].index, 2);
    EXPECT_EQ(words[1].text, "world,");
    EXPECT_DOUBLE_EQ(words[1].endTime, 0.8) << "times come from the letters, not the comma";
    EXPECT_EQ(words[2].index, 6);

    const auto shifted = MeetingTranscriptWord::assemble({token("a", 1, 2)}, -2);
    EXPECT_DOUBLE_EQ(shifted[0].startTime, 0);
    EXPECT_DOUBLE_EQ(shifted[0].endTime, 0);

    const MeetingTranscriptWord empty(3, {});
    EXPECT_EQ(empty.text, "");
    EXPECT_EQ(empty.startTime, 0);
    EXPECT_EQ(empty.endTime, 0);
}

TEST(MeetingTranscriptParagraph, JoinedAndOnsets) {
    MeetingTranscriptTurn a;
    a.id = "a";
    a.sourceIDs = {artifact(1), artifact(2)};
    a.text = "Hello";
    a.unmodifiedText = "hello";
    a.endTime = 3;
    MeetingTranscriptTurn b = a;
    b.id = "b";
    b.sourceIDs = {artifact(2), artifact(3)};
    b.text = ", world";
    b.unmodifiedText = "world";
    b.endTime = 2;
    const auto joined = MeetingTranscriptParagraph::joined(a, b);
    EXPECT_EQ(joined.id, "a");
    EXPECT_EQ(joined.sourceIDs, (std::vector<ArtifactID>{artifact(1), artifact(2), artifact(3)}));
    EXPECT_EQ(joined.text, "Hello, world");
    EXPECT_EQ(joined.unmodifiedText, "hello world");
    EXPECT_EQ(joined.endTime, 3);

    const auto spanAt = [](double start, double end, std::string speaker = "S") {
        MeetingTranscriptSpan span;
        span.turn.startTime = start;
        span.turn.endTime = end;
        span.turn.speakerID = std::move(speaker);
        return span;
    };
    EXPECT_EQ(MeetingTranscriptParagraph::onsets({spanAt(0, 1), spanAt(2.3, 3)}),
              (std::vector<double>{0, 2.3}));
    EXPECT_EQ(MeetingTranscriptParagraph::onsets({spanAt(0, 1), spanAt(2.2, 3), spanAt(3, 4, "T")}),
              (std::vector<double>{0, 3}));
}

// ---- projection -------------------------------------------------------------------------------

TEST(MeetingTranscriptProjection, SegmentsWithoutTokensBecomeSegmentTurns) {
    auto transcript = document();
    transcript.accept(segment({.id = 1, .offset = -1, .duration = 4, .text = " Hello \n"}));
    transcript.accept(segment({.id = 2, .offset = 20, .duration = 4, .text = "  "}));
    auto timed = segment({.id = 3, .offset = 30, .duration = 9, .text = "x y"});
    timed.transcript.segments = {TranscriptSegment::make("X", "x", 1, 2, std::nullopt),
                                 TranscriptSegment::make(std::nullopt, "y", 5, 4, std::nullopt),
                                 TranscriptSegment::make(std::nullopt, "z", NAN, 6, std::nullopt)};
    transcript.accept(timed);

    const auto turns = transcript.turns();
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[0].id, artifact(1).description() + ":segment:0");
    EXPECT_EQ(turns[0].text, "Hello");
    EXPECT_EQ(turns[0].startTime, 0);
    EXPECT_EQ(turns[0].endTime, 3);
    EXPECT_EQ(turns[0].precision, Precision::segment);
    EXPECT_EQ(turns[0].speakerID, remote);
    EXPECT_EQ(turns[1].unmodifiedText, "X");
    EXPECT_EQ(turns[1].startTime, 31);
    EXPECT_EQ(turns[2].id, artifact(3).description() + ":segment:1");
    EXPECT_EQ(turns[2].startTime, 35);
    EXPECT_EQ(turns[2].endTime, 35) << "an end before the start becomes the start";
}

TEST(MeetingTranscriptProjection, SpansBreakAtLongGapsAndPauses) {
    const struct {
        const char* name;
        double secondWordStart;
        std::optional<double> pauseAt;
        std::vector<TurnSummary> turns;
    } cases[] = {
        {"1.25 s apart", 1.65, std::nullopt, {{you, 0, "One. Two."}}},
        {"1.26 s apart", 1.66, std::nullopt, {{you, 0, "one"}, {you, 1.66, "two"}}},
        {"a pause between", 1.0, 0.8, {{you, 0, "one"}, {you, 1.0, "two"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document();
        transcript.accept(segment({.id = 1,
                                   .track = Track::microphone,
                                   .tokens = words({"one", "two"}, {0, c.secondWordStart}),
                                   .text = "One. Two."}));
        if (c.pauseAt) {
            transcript.recordPauses(
                {{meetingStart + 50, meetingStart + 60, meetingStart + *c.pauseAt}});
        }
        EXPECT_EQ(summary(transcript.turns()), c.turns);
    }
}

TEST(MeetingTranscriptProjection, WindowAndRepeatTestsDropNeighbouringWords) {
    const auto windowed = [](int id, std::vector<TranscriptToken> tokens) {
        return segment({.id = id,
                        .track = Track::microphone,
                        .tokens = std::move(tokens),
                        .recognition = revision(id, 1, MeetingTextState::committed, {2, 6})});
    };
    const struct {
        const char* name;
        std::vector<MeetingLiveTranscriptSegment> segments;
        std::vector<TurnSummary> turns;
    } cases[] = {
        {"left context within the slack stays, the rest of the context goes",
         {windowed(1, words({"x", "y", "z", "w"}, {1.0, 1.5, 3, 5.8}))},
         {{you, 1.5, "y z"}}},
        {"a left-context word overlapping an earlier word goes",
         {segment(
              {.id = 9, .track = Track::microphone, .offset = -1, .tokens = words({"q"}, {2.6})}),
          windowed(1, words({"y", "z"}, {1.5, 3}))},
         {{you, 1.6, "q"}, {you, 3, "z"}}},
        {"a repeated word overlapping by more than half goes",
         {segment({.id = 9, .track = Track::microphone, .tokens = words({"z"}, {3})}),
          segment({.id = 8,
                   .track = Track::microphone,
                   .offset = 0.25,
                   .tokens = words({"z", "more"}, {2.875, 3.5})})},
         {{you, 3, "z"}, {you, 3.75, "more"}}},
        {"a repeat overlapping by less than half stays",
         {segment({.id = 9, .track = Track::microphone, .tokens = words({"z"}, {3})}),
          segment({.id = 8, .track = Track::microphone, .tokens = words({"z"}, {3.25})})},
         {{you, 3, "z"}, {you, 3.25, "z"}}},
        {"content-only results keep every word, clamped into the content",
         {segment({.id = 1,
                   .track = Track::microphone,
                   .tokens = words({"a", "b"}, {1, 2.5}),
                   .recognition = revision(1, 1, MeetingTextState::draft, {2, 6}, true)})},
         {{you, 2, "a b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document();
        for (const auto& s : c.segments) {
            transcript.accept(s);
        }
        EXPECT_EQ(summary(transcript.turns()), c.turns);
    }
}

TEST(MeetingTranscriptProjection, UsableAlignmentsTimeTheWords) {
    auto transcript = document();
    const auto tokens = words({"one", "two"}, {0, 0.5});
    auto s = segment({.id = 1, .track = Track::microphone, .tokens = tokens});
    s.alignment = MeetingWordAlignment{.textRevision = 0,
                                       .status = MeetingAlignmentStatus::complete,
                                       .modelID = "a",
                                       .tokens = words({"one", "two"}, {2, 4})};
    transcript.accept(s);
    EXPECT_EQ(summary(transcript.turns()),
              (std::vector<TurnSummary>{{you, 2, "one"}, {you, 4, "two"}}));

    // Not complete: the transcript's own tokens are used.
    transcript.sources[0].alignment->status = MeetingAlignmentStatus::pending;
    EXPECT_EQ(summary(transcript.turns()), (std::vector<TurnSummary>{{you, 0, "one two"}}));
}

MeetingLiveTranscriptSegment utterance(int id, Track track, double offset,
                                       std::vector<TranscriptToken> tokens) {
    return segment({.id = id,
                    .track = track,
                    .offset = offset,
                    .tokens = std::move(tokens),
                    .recognition = revision(id, 1, MeetingTextState::committed, {0, 100})});
}

TEST(MeetingTranscriptProjection, ParagraphsJoinRevisionedSpansWithinLimits) {
    const std::string half(250, 'a');
    const struct {
        const char* name;
        std::vector<MeetingLiveTranscriptSegment> segments;
        std::vector<TurnSummary> turns;
    } cases[] = {
        {"revisioned spans join",
         {utterance(1, Track::microphone, 0, words({"one"}, {0})),
          utterance(2, Track::microphone, 1.0, words({"two"}, {0}))},
         {{you, 0, "one two"}}},
        {"spans without revisions never join",
         {segment({.id = 1, .track = Track::microphone, .tokens = words({"one"}, {0})}),
          segment(
              {.id = 2, .track = Track::microphone, .offset = 1, .tokens = words({"two"}, {0})})},
         {{you, 0, "one"}, {you, 1, "two"}}},
        {"500 characters join",
         {utterance(1, Track::microphone, 0, {token(half, 0, 1)}),
          utterance(2, Track::microphone, 1.5, {token(half, 0, 1)})},
         {{you, 0, half + " " + half}}},
        {"501 characters do not",
         {utterance(1, Track::microphone, 0, {token(half, 0, 1)}),
          utterance(2, Track::microphone, 1.5, {token(half + "b", 0, 1)})},
         {{you, 0, half}, {you, 1.5, half + "b"}}},
        {"no paragraph grows past 30 s",
         {utterance(1, Track::microphone, 0, words({"a"}, {0}, 29)),
          utterance(2, Track::microphone, 29.5, words({"b"}, {0}, 1))},
         {{you, 0, "a"}, {you, 29.5, "b"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document();
        for (const auto& s : c.segments) {
            transcript.accept(s);
        }
        EXPECT_EQ(summary(transcript.turns()), c.turns);
    }
}

TEST(MeetingTranscriptProjection, ParagraphsSplitWhereTheOtherTrackStarts) {
    std::vector<std::string> first, second;
    std::vector<double> starts;
    for (int i = 0; i < 10; ++i) {
        first.push_back("a" + std::to_string(i));
        second.push_back("b" + std::to_string(i));
        starts.push_back(i);
    }
    auto transcript = document();
    transcript.accept(utterance(1, Track::microphone, 0, words(first, starts)));
    transcript.accept(utterance(2, Track::microphone, 10, words(second, starts)));
    transcript.accept(segment({.id = 3, .offset = 5.25, .tokens = words({"hey"}, {0})}));

    const auto turns = transcript.turns();
    EXPECT_EQ(summary(turns),
              (std::vector<TurnSummary>{{you, 0, "a0 a1 a2 a3 a4 a5"},
                                        {remote, 5.25, "hey"},
                                        {you, 6, "a6 a7 a8 a9 b0 b1 b2 b3 b4 b5 b6 b7 b8 b9"}}));
    ASSERT_EQ(turns.size(), 3u);
    EXPECT_EQ(turns[2].id, artifact(1001).description() + ":token:6");
    EXPECT_EQ(turns[2].sourceIDs, (std::vector<ArtifactID>{artifact(1), artifact(2)}));
}

TEST(MeetingTranscriptProjection, EarlyOnsetsCutAtTheNextSpanBoundary) {
    const struct {
        double onset;
        std::vector<TurnSummary> turns;
    } cases[] = {
        {0.5, {{you, 0, "a0 a1 a2 a3 a4"}, {remote, 0.5, "hey"}, {you, 2, "b0 b1"}}},
        {1.5, {{you, 0, "a0 a1 a2 a3"}, {remote, 1.5, "hey"}, {you, 1.625, "a4 b0 b1"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.onset);
        auto transcript = document();
        transcript.accept(
            utterance(1, Track::microphone, 0,
                      words({"a0", "a1", "a2", "a3", "a4"}, {0, 0.375, 0.75, 1.125, 1.625}, 0.25)));
        transcript.accept(
            utterance(2, Track::microphone, 2, words({"b0", "b1"}, {0, 0.375}, 0.25)));
        transcript.accept(segment({.id = 3, .offset = c.onset, .tokens = words({"hey"}, {0})}));
        EXPECT_EQ(summary(transcript.turns()), c.turns);
    }
}

TEST(MeetingTranscriptProjection, ALimitCutsSpansAtWords) {
    auto transcript = document();
    transcript.accept(segment({.id = 1,
                               .track = Track::microphone,
                               .tokens = words({"one", "two", "three"}, {0, 1, 2})}));
    transcript.accept(segment({.id = 2, .offset = 5, .duration = 3, .text = "whole"}));
    const struct {
        double through;
        std::vector<TurnSummary> turns;
    } cases[] = {
        {0, {}},
        {1, {{you, 0, "one"}}},
        {1.8, {{you, 0, "one two"}}},
        {2.5, {{you, 0, "one two three"}}},
        {6, {{you, 0, "one two three"}, {remote, 5, "whole"}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(summary(transcript.projectedTurns(c.through)), c.turns) << c.through;
    }
}

TEST(MeetingTranscriptProjection, SystemAudioSpeakers) {
    const struct {
        const char* name;
        MeetingSpeakerStatus status;
        double wordStart;
        std::string speaker;
    } cases[] = {
        {"evidence covers the word", MeetingSpeakerStatus::complete, 1, "system:S1"},
        {"identification off", MeetingSpeakerStatus::off, 1, remote},
        {"after the evidence: nearest turn", MeetingSpeakerStatus::complete, 5, "system:S1"},
        {"after the evidence while listening", MeetingSpeakerStatus::listening, 5, remote},
        {"covered while listening", MeetingSpeakerStatus::listening, 1, "system:S1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto transcript = document(c.status);
        transcript.speakerEvidence = {{"S1", 0, 2}};
        transcript.accept(segment({.id = 1, .tokens = words({"hi"}, {c.wordStart})}));
        transcript.accept(segment(
            {.id = 2, .track = Track::microphone, .offset = 1, .tokens = words({"me"}, {0})}));
        const auto turns = transcript.turns();
        ASSERT_EQ(turns.size(), 2u);
        const auto& system = turns[0].track == Track::system ? turns[0] : turns[1];
        const auto& microphone = turns[0].track == Track::system ? turns[1] : turns[0];
        EXPECT_EQ(system.speakerID, c.speaker);
        EXPECT_EQ(microphone.speakerID, you);
    }
}

TEST(MeetingTranscriptProjection, VisibleThroughAndMerge) {
    auto transcript = document(MeetingSpeakerStatus::listening);
    EXPECT_EQ(transcript.visibleThrough(meetingStart + 30, std::nullopt), 30);
    EXPECT_EQ(transcript.visibleThrough(meetingStart + 30, meetingStart + 27), 26.25);
    transcript.accept(segment({.id = 1,
                               .offset = 40,
                               .tokens = words({"x"}, {0}),
                               .recognition = revision(1, 1, MeetingTextState::draft, {2, 6})}));
    EXPECT_EQ(transcript.visibleThrough(meetingStart + 30, meetingStart + 27), 32);
    EXPECT_EQ(transcript.visibleThrough(std::nullopt, meetingStart + 27), std::nullopt);
    transcript.transcriptionStatus = MeetingTranscriptionStatus::complete;
    EXPECT_EQ(transcript.visibleThrough(meetingStart + 30, std::nullopt), std::nullopt);

    MeetingTranscriptTurn a;
    a.id = "same";
    a.text = "first";
    MeetingTranscriptTurn b = a;
    b.text = "second";
    const auto merged = MeetingTranscript::merged({a}, {b});
    ASSERT_EQ(merged.size(), 2u);
    EXPECT_EQ(merged[0].text, "first");
}

} // namespace
} // namespace vell

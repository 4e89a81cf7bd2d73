#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Meeting/MeetingRecordingClock.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

const Date t0(1000);

MeetingRecordingPause closedPause(double from, double to, double position = 0) {
    return {.pausedAt = t0 + from, .resumedAt = t0 + to, .position = t0 + position};
}
MeetingRecordingPause openPause(double from, double position = 0) {
    return {.pausedAt = t0 + from, .resumedAt = std::nullopt, .position = t0 + position};
}

struct SamplesCase {
    const char* name;
    std::vector<MeetingRecordingPause> pauses;
    std::int64_t count;
    double rate;
    std::optional<std::vector<SampleRange>> ranges; // nullopt: nothing kept
};

TEST(MeetingRecordingClock, RecordedSamplesCutsPausesOutOfABlock) {
    const double nan = std::nan("");
    const SamplesCase cases[] = {
        {"no pauses", {}, 1600, 16000, std::vector<SampleRange>{{0, 1600}}},
        {"zero count", {}, 0, 16000, std::nullopt},
        {"negative count", {}, -5, 16000, std::nullopt},
        {"zero rate", {}, 10, 0, std::nullopt},
        {"negative rate", {}, 10, -1, std::nullopt},
        {"infinite rate", {}, 10, INFINITY, std::nullopt},
        {"NaN rate", {}, 10, nan, std::nullopt},
        {"open pause before the block", {openPause(-1)}, 1600, 16000, std::nullopt},
        {"closed pause covering the block", {closedPause(-1, 1)}, 1600, 16000, std::nullopt},
        {"open pause at sample 100",
         {openPause(100.0 / 16000)},
         1600,
         16000,
         std::vector<SampleRange>{{0, 100}}},
        {"closed pause inside",
         {closedPause(0.01, 0.02)},
         1600,
         16000,
         std::vector<SampleRange>{{0, 160}, {320, 1600}}},
        {"pause ended exactly at the block start",
         {closedPause(-1, 0)},
         1600,
         16000,
         std::vector<SampleRange>{{0, 1600}}},
        {"pause beginning at the block end",
         {openPause(0.1)},
         1600,
         16000,
         std::vector<SampleRange>{{0, 1600}}},
        {"two pauses",
         {closedPause(0.01, 0.02), closedPause(0.05, 0.06)},
         1600,
         16000,
         std::vector<SampleRange>{{0, 160}, {320, 800}, {960, 1600}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const MeetingRecordingClock clock{.startedAt = t0 - 10, .pauses = c.pauses};
        const auto result = clock.recordedSamples(t0, c.count, c.rate);
        if (!c.ranges) {
            EXPECT_FALSE(result.has_value());
            continue;
        }
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->ranges, *c.ranges);
    }
}

TEST(MeetingRecordingClock, RecordedSamplesDatesTheFirstKeptSampleOnTheRecordingTimeline) {
    const MeetingRecordingClock clock{.startedAt = t0 - 10, .pauses = {closedPause(-0.5, 0.5)}};
    const auto result = clock.recordedSamples(t0, 16000, 16000);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->ranges, (std::vector<SampleRange>{{8000, 16000}}));
    EXPECT_EQ(result->startedAt, clock.recordingDate(t0 + 0.5));
    EXPECT_EQ(result->startedAt, t0 - 0.5);

    const MeetingRecordingClock plain{.startedAt = t0, .pauses = {}};
    EXPECT_EQ(plain.recordedSamples(t0, 1600, 16000)->startedAt, t0);
}

TEST(MeetingRecordingClock, PauseAndResumeKeepTheTimelineInOrder) {
    MeetingRecordingClock clock{.startedAt = t0, .pauses = {}};
    EXPECT_FALSE(clock.resume(t0 + 1)) << "no pause to resume";
    EXPECT_FALSE(clock.pause(t0 - 1)) << "before the start";
    EXPECT_TRUE(clock.pause(t0 + 60));
    EXPECT_TRUE(clock.isPaused());
    EXPECT_FALSE(clock.pause(t0 + 61)) << "already paused";
    EXPECT_FALSE(clock.resume(t0 + 59)) << "before the pause began";
    EXPECT_TRUE(clock.resume(t0 + 90));
    EXPECT_FALSE(clock.resume(t0 + 95)) << "the last pause is closed";
    EXPECT_FALSE(clock.pause(t0 + 89)) << "before the last resume";
    EXPECT_TRUE(clock.pause(t0 + 150));

    ASSERT_EQ(clock.pauses.size(), 2u);
    EXPECT_EQ(clock.pauses[0].position, t0 + 60);
    EXPECT_EQ(clock.pauses[1].position, t0 + 120);
    EXPECT_DOUBLE_EQ(clock.elapsed(t0 + 200), 120);
    EXPECT_DOUBLE_EQ(clock.elapsed(t0 - 5), 0);
    EXPECT_DOUBLE_EQ(clock.pausedDuration(t0 + 75), 15);
    EXPECT_EQ(clock.recordingDate(t0 + 100), t0 + 70);
    EXPECT_EQ(clock.completedPauses(), std::vector<MeetingRecordingPause>{clock.pauses[0]});
}

TEST(MeetingRecordingClock, BoundaryMomentsAreAllowed) {
    MeetingRecordingClock clock{.startedAt = t0, .pauses = {}};
    EXPECT_TRUE(clock.pause(t0));
    EXPECT_EQ(clock.pauses[0].position, t0);
    EXPECT_TRUE(clock.resume(t0));
    EXPECT_EQ(clock.pauses[0].duration(), 0.0);
    EXPECT_TRUE(clock.pause(t0)) << "at the last resume";
}

TEST(MeetingRecordingClock, APauseResumedBeforeItBeganCountsNothing) {
    const MeetingRecordingClock clock{.startedAt = t0, .pauses = {closedPause(10, 5)}};
    EXPECT_EQ(clock.pauses[0].duration(), 0.0);
    EXPECT_DOUBLE_EQ(clock.pausedDuration(t0 + 100), 0);
}

TEST(MeetingRecordingClock, JSONForm) {
    const MeetingRecordingClock clock{
        .startedAt = Date(10),
        .pauses = {{Date(20), Date(30), Date(20)}, {Date(40), std::nullopt, Date(30)}}};
    const std::string text = encodeJSON(clock);
    EXPECT_EQ(text, R"({"pauses":[{"pausedAt":20,"position":20,"resumedAt":30},)"
                    R"({"pausedAt":40,"position":30}],"startedAt":10})");
    EXPECT_EQ(decodeJSON<MeetingRecordingClock>(text), clock);
    EXPECT_EQ(std::hash<MeetingRecordingClock>{}(decodeJSON<MeetingRecordingClock>(text)),
              std::hash<MeetingRecordingClock>{}(clock));

    EXPECT_THROW(decodeJSON<MeetingRecordingClock>(R"({"startedAt":10})"), DecodingError);
    EXPECT_THROW(decodeJSON<MeetingRecordingPause>(R"({"pausedAt":1})"), DecodingError);
    EXPECT_EQ(decodeJSON<MeetingRecordingPause>(R"({"pausedAt":1,"position":2,"resumedAt":null})"),
              (MeetingRecordingPause{Date(1), std::nullopt, Date(2)}));
}

} // namespace
} // namespace vell

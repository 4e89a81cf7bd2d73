#include "VellLocalDiarization/Nemotron/NemotronSourceTimeline.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

struct Frame {
    double at; // seconds after the first frame's capture time
    double rate;
    std::int64_t count;
    NemotronSourceTimeline::Placement expected;
    std::int64_t receivedAfter;
};

struct TimelineCase {
    std::string name;
    std::vector<Frame> frames;
};

class SourceTimelineCases : public ::testing::TestWithParam<TimelineCase> {};

TEST_P(SourceTimelineCases, PlacesFramesByCaptureTime) {
    const Date origin(800'000'000);
    NemotronSourceTimeline timeline;
    for (std::size_t i = 0; i < GetParam().frames.size(); ++i) {
        const Frame& f = GetParam().frames[i];
        EXPECT_EQ(timeline.place(origin.addingTimeInterval(f.at), f.rate, f.count), f.expected)
            << "frame " << i;
        EXPECT_EQ(timeline.samplesReceived, f.receivedAfter) << "frame " << i;
        EXPECT_EQ(timeline.sampleRate, f.rate);
    }
    EXPECT_EQ(timeline.startedAt, origin);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SourceTimelineCases,
    ::testing::Values(
        TimelineCase{"contiguous", {{0, 48000, 480, {0, 0}, 480}, {0.01, 48000, 480, {0, 0}, 960}}},
        TimelineCase{"gapBecomesSilence",
                     {{0, 48000, 480, {0, 0}, 480}, {0.02, 48000, 480, {480, 0}, 1440}}},
        TimelineCase{"overlapIsCut",
                     {{0, 48000, 480, {0, 0}, 480}, {0.005, 48000, 480, {0, 240}, 720}}},
        TimelineCase{"skipNeverExceedsTheFrame",
                     {{0, 48000, 480, {0, 0}, 480}, {0, 48000, 100, {0, 100}, 480}}},
        TimelineCase{"earlierThanTheOriginCountsFromZero",
                     {{0, 16000, 160, {0, 0}, 160}, {-1, 16000, 160, {0, 160}, 160}}},
        // 48000 samples at 48 kHz are one second; at 16 kHz they count as 16000.
        TimelineCase{"rateChangeRescalesTheCount",
                     {{0, 48000, 48000, {0, 0}, 48000}, {1.5, 16000, 160, {8000, 0}, 24160}}},
        // Halves round away from zero: 1 sample at 3 Hz rescaled to 1.5 becomes 2.
        TimelineCase{"rescaleRoundsHalvesAway", {{0, 2, 1, {0, 0}, 1}, {0, 3, 0, {0, 0}, 2}}}),
    [](const auto& info) { return info.param.name; });

} // namespace
} // namespace vell

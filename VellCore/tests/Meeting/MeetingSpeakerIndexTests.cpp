#include "VellCore/Meeting/MeetingSpeakerIndex.hpp"

#include <cmath>
#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(MeetingSpeakerIndex, KeepsValidTurnsSortedWithRunningMaximumEnds) {
    const MeetingSpeakerIndex index({{"B", 2, 9},
                                     {"A", 2, 3},
                                     {"C", 0, 1},
                                     {"X", 5, 5},
                                     {"Y", 6, 4},
                                     {"Z", std::nan(""), 8},
                                     {"D", 4, 9}});
    const std::vector<SpeakerTurn> expected{{"C", 0, 1}, {"A", 2, 3}, {"B", 2, 9}, {"D", 4, 9}};
    EXPECT_EQ(index.turns(), expected);
    EXPECT_EQ(index.maximumEnds(), (std::vector<double>{1, 3, 9, 9}));
    EXPECT_EQ(index.maximumEndIndices(), (std::vector<std::size_t>{0, 1, 2, 2}));
}

TEST(MeetingSpeakerIndex, OverlappingListsLatestStartFirst) {
    const MeetingSpeakerIndex index({{"A", 0, 10}, {"B", 1, 2}, {"C", 3, 4}, {"D", 6, 7}});
    EXPECT_EQ(index.overlapping(3.5, 6.5),
              (std::vector<SpeakerTurn>{{"D", 6, 7}, {"C", 3, 4}, {"A", 0, 10}}));
    EXPECT_EQ(index.overlapping(2, 3), (std::vector<SpeakerTurn>{{"A", 0, 10}}));
    EXPECT_TRUE(index.overlapping(10, 11).empty());
}

TEST(MeetingSpeakerIndex, JoinsUncontestedGapsOnly) {
    const MeetingSpeakerIndex plain({{"A", 0, 1}, {"A", 1.5, 2}});
    EXPECT_EQ(plain.joiningUncontestedGaps(0.6).turns(), (std::vector<SpeakerTurn>{{"A", 0, 2}}));

    const MeetingSpeakerIndex contested({{"A", 0, 1}, {"B", 1.1, 1.3}, {"A", 1.5, 2}});
    EXPECT_EQ(contested.joiningUncontestedGaps(0.6).turns(), contested.turns());

    const MeetingSpeakerIndex farApart({{"A", 0, 1}, {"A", 1.7, 2}});
    EXPECT_EQ(farApart.joiningUncontestedGaps(0.6).turns(), farApart.turns());
}

TEST(MeetingSpeakerIndex, BestCoverage) {
    const struct {
        const char* name;
        std::vector<SpeakerTurn> turns;
        double start, end, tolerance;
        std::optional<std::string> speaker;
        double duration;
    } cases[] = {
        {"larger share wins", {{"A", 0, 3}, {"B", 3, 10}}, 2, 6, 0, "B", 3},
        {"equal shares: earlier first start", {{"B", 0, 2}, {"A", 2, 4}}, 1, 3, 0, "B", 1},
        {"equal shares and starts: smaller label", {{"B", 1, 2}, {"A", 1, 2}}, 0, 3, 0, "A", 1},
        {"overlapping turns of one speaker count once",
         {{"A", 0, 3}, {"A", 1, 4}, {"B", 2, 4}},
         0,
         4,
         0,
         "A",
         4},
        {"tolerance widens turns", {{"A", 5.1, 6}}, 4, 5, 0.15, "A", 0.05},
        {"nothing covered", {{"A", 5, 6}}, 1, 2, 0, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto best = MeetingSpeakerIndex(c.turns).bestCoverage(c.start, c.end, c.tolerance);
        ASSERT_EQ(best.has_value(), c.speaker.has_value());
        if (best) {
            EXPECT_EQ(best->speakerID, *c.speaker);
            EXPECT_NEAR(best->duration, c.duration, 1e-9);
        }
    }
}

TEST(MeetingSpeakerIndex, Nearest) {
    const MeetingSpeakerIndex index({{"A", 0, 2}, {"B", 4, 6}});
    const double forever = INFINITY;
    EXPECT_EQ(index.nearest(3, forever)->speakerID, "A") << "halfway goes to the earlier turn";
    EXPECT_EQ(index.nearest(3.1, forever)->speakerID, "B");
    EXPECT_EQ(index.nearest(3.1, 3.5)->speakerID, "A") << "the next turn starts too late";
    EXPECT_EQ(index.nearest(-1, forever)->speakerID, "A");
    EXPECT_FALSE(index.nearest(-1, -0.5).has_value());
    EXPECT_FALSE(MeetingSpeakerIndex().nearest(1, forever).has_value());
    // Among turns started by then, the one reaching furthest.
    const MeetingSpeakerIndex nested({{"L", 0, 10}, {"S", 1, 2}});
    EXPECT_EQ(nested.nearest(5, forever)->speakerID, "L");
}

} // namespace
} // namespace vell

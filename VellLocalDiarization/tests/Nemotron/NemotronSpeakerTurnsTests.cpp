#include "VellLocalDiarization/Nemotron/NemotronSpeakerTurns.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

// One speaking stretch of a slot within a scripted probability matrix.
struct Speech {
    int slot;
    std::int64_t from;  // first frame above one half
    std::int64_t until; // first frame after it
    float level = 0.9F;
};

std::vector<float> matrix(std::int64_t frames, std::int64_t speakers, std::vector<Speech> runs,
                          float silence = 0.1F) {
    std::vector<float> values(static_cast<std::size_t>(frames * speakers), silence);
    for (const Speech& run : runs) {
        for (std::int64_t f = run.from; f < run.until; ++f) {
            values[static_cast<std::size_t>(f * speakers + run.slot)] = run.level;
        }
    }
    return values;
}

struct TurnsCase {
    std::string name;
    std::int64_t frames;
    std::int64_t speakers;
    std::vector<Speech> runs;
    std::vector<SpeakerTurn> completed;   // after append, before finish
    std::vector<SpeakerTurn> current;     // currentTurns after append
    std::vector<SpeakerTurn> afterFinish; // completed after finish
};

class SpeakerTurnsCases : public ::testing::TestWithParam<TurnsCase> {};

TEST_P(SpeakerTurnsCases, BuildsTurnsFromProbabilities) {
    const TurnsCase& c = GetParam();
    NemotronSpeakerTurns turns;
    turns.append(matrix(c.frames, c.speakers, c.runs), c.frames, c.speakers);
    EXPECT_EQ(turns.frameCount, c.frames);
    EXPECT_EQ(turns.completed, c.completed);
    EXPECT_EQ(turns.currentTurns(), c.current);
    turns.finish();
    EXPECT_EQ(turns.completed, c.afterFinish);
    for (const auto& slot : turns.activeStarts) {
        EXPECT_FALSE(slot.has_value());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpeakerTurnsCases,
    ::testing::Values(
        TurnsCase{"exactlyTwentyFramesIsATurn",
                  40,
                  2,
                  {{0, 5, 25}},
                  {{"0", 0.05, 0.25}},
                  {{"0", 0.05, 0.25}},
                  {{"0", 0.05, 0.25}}},
        TurnsCase{"nineteenFramesVanish", 40, 2, {{0, 5, 24}}, {}, {}, {}},
        TurnsCase{"exactlyOneHalfIsSilence", 40, 2, {{1, 0, 30, 0.5F}}, {}, {}, {}},
        TurnsCase{"columnsPastTheEighthAreSkipped",
                  30,
                  10,
                  {{8, 0, 30}, {9, 0, 30}, {7, 2, 26}},
                  {{"7", 0.02, 0.26}},
                  {{"7", 0.02, 0.26}},
                  {{"7", 0.02, 0.26}}},
        // Both close in frame 30: appended in slot order, listed by start then identifier.
        TurnsCase{"sameFrameClosesInSlotOrder",
                  40,
                  3,
                  {{2, 0, 30}, {1, 5, 30}, {0, 0, 30}},
                  {{"0", 0, 0.3}, {"1", 0.05, 0.3}, {"2", 0, 0.3}},
                  {{"0", 0, 0.3}, {"2", 0, 0.3}, {"1", 0.05, 0.3}},
                  {{"0", 0, 0.3}, {"1", 0.05, 0.3}, {"2", 0, 0.3}}},
        // Open at the end: provisional with the current end, moved to completed by finish.
        TurnsCase{"openRunIsProvisional",
                  50,
                  2,
                  {{1, 25, 50}},
                  {},
                  {{"1", 0.25, 0.5}},
                  {{"1", 0.25, 0.5}}},
        TurnsCase{"youngOpenRunIsDroppedAtFinish", 50, 2, {{1, 40, 50}}, {}, {}, {}}),
    [](const auto& info) { return info.param.name; });

TEST(NemotronSpeakerTurns, RunsContinueAcrossChunks) {
    NemotronSpeakerTurns turns;
    turns.append(matrix(15, 2, {{0, 5, 15}}), 15, 2);
    EXPECT_EQ(turns.activeStarts[0], 5);
    turns.append(matrix(15, 2, {{0, 0, 10}}), 15, 2);
    EXPECT_EQ(turns.completed, (std::vector<SpeakerTurn>{{"0", 0.05, 0.25}}));
    EXPECT_EQ(turns.frameCount, 30);
    turns.append({}, 0, 2);
    EXPECT_EQ(turns.frameCount, 30);
}

TEST(NemotronSpeakerTurns, SettledDurationStopsAtTheYoungestRunsStart) {
    struct Case {
        std::vector<Speech> runs;
        double settled;
    };
    const std::vector<Case> cases = {
        {{{0, 488, 500}}, 4.88},                // 12 frames old
        {{}, 5.00},                             // nothing open
        {{{0, 400, 500}}, 5.00},                // old enough to be a turn
        {{{0, 490, 500}, {3, 485, 500}}, 4.85}, // earliest young start wins
    };
    for (const Case& c : cases) {
        NemotronSpeakerTurns turns;
        turns.append(matrix(500, 4, c.runs), 500, 4);
        EXPECT_NEAR(turns.settledDuration(), c.settled, 1e-9);
    }
}

} // namespace
} // namespace vell

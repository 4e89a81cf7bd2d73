#include "VellQwenRuntime/ForcedAligner/QwenTimestampCorrection.hpp"

#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vell {
namespace {

using Classes = std::vector<std::int64_t>;

struct CorrectionCase {
    const char* name;
    Classes input;
    std::optional<Classes> expected; // nullopt: refused as invalid input
};

std::vector<CorrectionCase> correctionCases() {
    // Thirty ascending classes with three isolated anomalies (the n / 10 allowance).
    Classes thirty, thirtyRepaired;
    for (std::int64_t i = 0; i < 30; ++i)
        thirty.push_back(10 * i);
    thirtyRepaired = thirty;
    for (const std::size_t at : {3u, 12u, 25u}) {
        thirty[at] = 0;
        thirtyRepaired[at] = thirtyRepaired[at - 1];
    }
    Classes fourInThirty = thirty;
    fourInThirty[18] = 0;
    // A pair in thirty takes left then right.
    Classes pairInThirty, pairRepaired;
    for (std::int64_t i = 0; i < 30; ++i)
        pairInThirty.push_back(10 * i);
    pairRepaired = pairInThirty;
    pairInThirty[7] = 500, pairInThirty[8] = 1;
    pairRepaired[7] = 60, pairRepaired[8] = 90;
    Classes runOfThreeInThirty = pairRepaired;
    runOfThreeInThirty[10] = runOfThreeInThirty[11] = runOfThreeInThirty[12] = 0;

    return {
        {"empty", {}, Classes{}},
        {"one class", {3}, Classes{3}},
        {"already ordered, ties kept", {0, 0, 4, 4, 9}, Classes{0, 0, 4, 4, 9}},
        {"a drop after the first takes the left value", {5, 3}, Classes{5, 5}},
        {"the earliest longest chain is kept", {2, 1}, Classes{2, 2}},
        {"a jump is pulled back to its left neighbour", {1, 9, 2, 3}, Classes{1, 1, 2, 3}},
        {"a leading run takes its right neighbour", {9, 8, 1, 2, 3}, Classes{1, 1, 1, 2, 3}},
        {"a trailing pair takes its left neighbour", {1, 2, 3, 0, 0}, Classes{1, 2, 3, 3, 3}},
        {"three anomalies in eight are too many", {5, 6, 7, 0, 1, 2, 3, 4}, std::nullopt},
        {"three isolated anomalies in thirty are allowed", thirty, thirtyRepaired},
        {"four anomalies in thirty are too many", fourInThirty, std::nullopt},
        {"a pair in thirty takes left then right", pairInThirty, pairRepaired},
        {"a run of three is never repaired", runOfThreeInThirty, std::nullopt},
    };
}

TEST(QwenTimestampCorrectionTest, RepairsOrRefusesTimeClasses) {
    for (const auto& c : correctionCases()) {
        SCOPED_TRACE(c.name);
        if (c.expected) {
            const Classes repaired = QwenTimestampCorrection::correct(c.input);
            EXPECT_EQ(repaired, *c.expected);
            EXPECT_TRUE(std::is_sorted(repaired.begin(), repaired.end()));
        } else {
            try {
                QwenTimestampCorrection::correct(c.input);
                ADD_FAILURE() << "repaired";
            } catch (const QwenAlignmentError& error) {
                EXPECT_EQ(error.errorCase(), QwenAlignmentError::Case::invalidInput);
            }
        }
    }
}

} // namespace
} // namespace vell

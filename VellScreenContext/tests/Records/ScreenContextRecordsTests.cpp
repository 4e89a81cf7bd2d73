#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

TEST(ScreenContextRecords, RawValuesConvertBothWaysAndRejectOthers) {
    EXPECT_EQ(screenTextSource(1), ScreenTextSource::accessibility);
    EXPECT_EQ(screenTextSource(3), ScreenTextSource::windowTitle);
    EXPECT_FALSE(screenTextSource(4));
    EXPECT_FALSE(screenTextSource(-1));
    EXPECT_EQ(walkStop("noWindow"), AccessibilityWalkStatistics::Stop::noWindow);
    EXPECT_FALSE(walkStop("NoWindow"));
    EXPECT_FALSE(walkStop("none"));
    EXPECT_EQ(rawValue(AccessibilityWalkStatistics::Stop::elementLimit), "elementLimit");
}

TEST(ScreenContextRecords, EqualityFollowsEveryField) {
    ScreenContextTarget absent{42, 7, {0, 0, 800, 600}, std::nullopt};
    ScreenContextTarget empty = absent;
    empty.bundleIdentifier = "";
    EXPECT_NE(absent, empty);
    EXPECT_NE(std::hash<ScreenContextTarget>{}(absent), std::hash<ScreenContextTarget>{}(empty));

    const auto result = ScreenContextResult::empty(ScreenContextState::timedOut);
    EXPECT_EQ(result.statistics.stop, "none");
    EXPECT_FALSE(walkStop(result.statistics.stop));
    EXPECT_TRUE(result.terms.empty());

    AccessibilityWalkStatistics a;
    a.checkpoints = {{250, 0.1}, {500, 0.2}};
    a.roleCounts["AXButton"] = 1;
    a.roleCounts["AXStaticText"] = 2;
    AccessibilityWalkStatistics b = a;
    b.roleCounts.clear();
    b.roleCounts["AXStaticText"] = 2;
    b.roleCounts["AXButton"] = 1;
    EXPECT_EQ(a, b);
    std::swap(b.checkpoints[0], b.checkpoints[1]);
    EXPECT_NE(a, b);
}

} // namespace
} // namespace vell

#include "VellScreenContext/Target/FrontmostWindowTarget.hpp"

#include "VellPlatform/testing/Windows/FakeFrontmostApplication.hpp"
#include "VellPlatform/testing/Windows/FakeWindowList.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

using platform::WindowInfo;

constexpr std::int32_t ownProcess = 10;

WindowInfo window(std::uint32_t id, std::int32_t pid, double width, double height,
                  std::int32_t layer = 0) {
    return WindowInfo{id, pid, layer, platform::ScreenRect{5, 5, width, height}};
}

TEST(FrontmostWindowTarget, ChoosesTheFrontOrdinaryWindowOfTheFrontmostApplication) {
    struct Row {
        std::string name;
        std::vector<WindowInfo> windows;
        std::optional<std::int32_t> frontmost;
        std::optional<std::uint32_t> chosen;
    };
    const std::vector<Row> rows = {
        {"front window of two", {window(1, 20, 800, 600), window(2, 20, 900, 700)}, 20, 1},
        {"another application's window in front is skipped",
         {window(1, 30, 800, 600), window(2, 20, 800, 600)},
         20,
         2},
        {"this application frontmost",
         {window(1, 30, 800, 600), window(2, ownProcess, 800, 600)},
         ownProcess,
         std::nullopt},
        {"no frontmost application", {window(1, 20, 800, 600)}, std::nullopt, std::nullopt},
        {"narrow palette only",
         {window(1, 30, 800, 600), window(2, 20, 150, 400)},
         20,
         std::nullopt},
        {"other level only", {window(1, 20, 800, 600, 3)}, 20, std::nullopt},
        {"exactly 160 by 100", {window(1, 20, 160, 100)}, 20, 1},
        {"159.5 by 100", {window(1, 20, 159.5, 100)}, 20, std::nullopt},
        {"no process on the window",
         {WindowInfo{1, std::nullopt, 0, platform::ScreenRect{0, 0, 800, 600}}},
         20,
         std::nullopt},
        {"no bounds", {WindowInfo{1, 20, 0, std::nullopt}}, 20, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        platform::testing::FakeWindowList windows;
        windows.windows = row.windows;
        platform::testing::FakeFrontmostApplication frontmost;
        if (row.frontmost) {
            frontmost.application =
                platform::ActiveApplication{*row.frontmost, "org.example.Editor"};
        }
        const auto target = captureFrontmostTarget(windows, frontmost, ownProcess);
        ASSERT_EQ(target.has_value(), row.chosen.has_value());
        if (target) {
            EXPECT_EQ(target->windowID, *row.chosen);
            EXPECT_EQ(target->processIdentifier, *row.frontmost);
            EXPECT_EQ(target->bundleIdentifier, std::optional<std::string>("org.example.Editor"));
        }
    }
}

TEST(FrontmostWindowTarget, OnlyTheFrontmostProcessesCandidatesCarryItsIdentifier) {
    platform::testing::FakeWindowList windows;
    windows.windows = {window(1, 30, 800, 600), window(2, 20, 800, 600)};
    platform::testing::FakeFrontmostApplication frontmost;
    frontmost.application = platform::ActiveApplication{30, "org.example.Mail"};
    const auto target = captureFrontmostTarget(windows, frontmost, ownProcess);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->frame, (platform::ScreenRect{5, 5, 800, 600}));
    const auto other =
        selectFrontmostTarget({ScreenContextTarget{20, 2, {}, std::nullopt}}, 20, ownProcess);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->bundleIdentifier);
}

} // namespace
} // namespace vell

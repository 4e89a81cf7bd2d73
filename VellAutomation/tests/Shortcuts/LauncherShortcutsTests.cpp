#include "../Support/FakeTools.hpp"
#include "VellAutomation/Processes/LauncherSystemProcess.hpp"
#include "VellAutomation/Shortcuts/LauncherShortcuts.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/testing/Waiting.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

constexpr const char* id1 = "0D7E9C86-4A4B-4C1E-9F3B-1E2D3C4B5A61";
constexpr const char* id2 = "7B1C2D3E-4F50-4A6B-8C7D-9E0F1A2B3C4D";

std::vector<std::pair<std::string, std::string>> named(const std::vector<LauncherItem>& items) {
    std::vector<std::pair<std::string, std::string>> result;
    for (const auto& item : items) {
        result.emplace_back(item.name, item.id);
        EXPECT_EQ(item.source, LauncherSource::shortcut);
        EXPECT_EQ(item.subtitle, "");
    }
    return result;
}

TEST(LauncherShortcutsTest, ParsesTheListing) {
    const std::string lower = "0d7e9c86-4a4b-4c1e-9f3b-1e2d3c4b5a61";
    const std::string s1 = std::string("shortcut:") + id1;
    const std::string s2 = std::string("shortcut:") + id2;
    using Named = std::vector<std::pair<std::string, std::string>>;
    const struct {
        std::string listing;
        Named expected;
        const char* why;
    } cases[] = {
        {std::string("Morning Routine (") + id1 + ")\n", {{"Morning Routine", s1}}, "a plain line"},
        {"Routine (" + lower + ")", {{"Routine", s1}}, "lower case, no final line feed"},
        {std::string("Timer (5 min) (") + id1 + ")",
         {{"Timer (5 min)", s1}},
         "parentheses in the name"},
        {std::string(" \t Spaced\u00A0 (") + id1 + ")", {{"Spaced", s1}}, "blanks around the name"},
        {std::string("A (") + id1 + ")\r\nB (" + id2 + ")\r\n", {{"A", s1}, {"B", s2}}, "CRLF"},
        {std::string("A (") + id1 + ")\nAgain (" + id1 + ")", {{"A", s1}}, "a repeated identifier"},
        {std::string(" (") + id1 + ")\nNamed (" + id1 + ")",
         {},
         "an empty name takes the identifier"},
        {std::string("No parentheses\nTrailing (") + id1 + ") x\nBad (1234)", {}, "other shapes"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(named(LauncherShortcuts::parseList(c.listing)), c.expected) << c.why;
    }
    const auto items = LauncherShortcuts::parseList(std::string("A (") + id1 + ")");
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].target, LauncherTarget::shortcut(*UUID::parse(id1)));
}

template <class T> std::string outcome(Task<T> task) {
    auto handle = spawn(blockingWorkPool(), std::move(task));
    EXPECT_TRUE(testing::finishes(handle));
    try {
        handle.result();
        return "ok";
    } catch (const std::exception& error) {
        return error.what();
    }
}

TEST(LauncherShortcutsTest, ListsAndRunsThroughTheTool) {
    testing::FakeTools tools;
    const auto tool = tools.write(
        "shortcuts", std::string("if [ \"$1\" = list ]; then printf 'A (") + id1 + ")\\nB (" + id2 +
                         ")'; exit 0; fi\n" + "echo \"ran $2\" > '" +
                         (tools.folder() / "ran").string() + "'\necho 'It broke.' >&2; exit 1");
    LauncherShortcuts shortcuts(tool);
    auto listing = spawn(blockingWorkPool(), shortcuts.list());
    ASSERT_TRUE(testing::finishes(listing));
    EXPECT_EQ(named(listing.result()).size(), 2u);
    EXPECT_EQ(outcome(shortcuts.run(*UUID::parse(id2))),
              "It broke.\n Check the target before retrying; actions may already have occurred.");

    // This desktop has no Shortcuts tool: the source says it is unavailable.
    LauncherShortcuts missing(tools.missing());
    EXPECT_EQ(outcome(missing.list()), "Apple Shortcuts is not available on this system.");
    EXPECT_EQ(outcome(missing.run(UUID::random())),
              "Apple Shortcuts is not available on this system. Check the target before "
              "retrying; actions may already have occurred.");
}

} // namespace
} // namespace vell

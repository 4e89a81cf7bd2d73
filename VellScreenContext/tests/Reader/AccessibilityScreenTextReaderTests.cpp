#include "VellScreenContext/Reader/AccessibilityScreenTextReader.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellScreenContext/tests/ScreenContextFixture.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace vell {
namespace {

using Stop = AccessibilityWalkStatistics::Stop;
using testing::TreeFixture;
namespace Reader = AccessibilityScreenTextReader;

TEST(AccessibilityScreenTextReader, HowTheWalkEnds) {
    struct Row {
        std::string name;
        std::function<void(TreeFixture&, AccessibilityReadLimits&)> arrange;
        Stop stop;
        std::int64_t visited;
    };
    const std::vector<Row> rows = {
        {"not permitted", [](auto& f, auto&) { f.tree.enabled = false; }, Stop::notPermitted, 0},
        {"cancelled before it starts", [](auto& f, auto&) { f.cancelled = true; }, Stop::cancelled,
         0},
        {"two windows within a point of the target",
         [](auto& f, auto&) {
             f.tree.windowLists["app"] = {"w", "w2"};
             f.tree.elements["w2"].attributes.frame = ScreenRect{100.5, 100, 800, 600.5};
         },
         Stop::noWindow, 0},
        {"window moved by two points", [](auto& f, auto&) { f.windows.windows[0].bounds->x += 2; },
         Stop::noWindow, 0},
        {"window closed", [](auto& f, auto&) { f.windows.windows.clear(); }, Stop::noWindow, 0},
        {"exactly the element limit",
         [](auto& f, auto& limits) {
             limits.maximumElements = 5;
             f.addPlainChildren(4);
         },
         Stop::completed, 5},
        {"one element over the limit",
         [](auto& f, auto& limits) {
             limits.maximumElements = 5;
             f.addPlainChildren(5);
         },
         Stop::elementLimit, 5},
        {"slow application reaches the deadline",
         [](auto& f, auto&) {
             f.addPlainChildren(20);
             f.queryDelay = 0.03; // window choice takes 0.09 s, then 0.03 s per element
         },
         Stop::deadline, 9},
        {"finishes every element but after the deadline",
         [](auto& f, auto&) {
             f.addPlainChildren(2);
             f.tree.onQuery = [&f](const std::string& query, const std::string& id) {
                 if (query == "attributes" && id == "c1") {
                     f.clock.advance(1);
                 }
             };
         },
         Stop::deadline, 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TreeFixture f;
        auto limits = TreeFixture::limits();
        row.arrange(f, limits);
        const int queriesBefore = f.tree.queries;
        const auto reading = f.read(limits);
        EXPECT_EQ(reading.statistics.stop, row.stop);
        EXPECT_EQ(reading.statistics.elementsVisited, row.visited);
        if (row.stop == Stop::notPermitted) {
            EXPECT_EQ(reading.duration, 0);
            EXPECT_TRUE(reading.statistics.checkpoints.empty());
        }
        if (row.stop == Stop::cancelled) {
            EXPECT_EQ(f.tree.queries, queriesBefore); // no call was made
        }
    }
}

TEST(AccessibilityScreenTextReader, WhatEachElementGives) {
    struct Row {
        std::string name;
        std::function<void(TreeFixture&)> arrange;
        std::vector<std::string> texts;
        std::int64_t withText;
        std::int64_t outside;
        std::int64_t secure;
        std::int64_t truncated;
        std::int64_t visibleRange;
    };
    const std::string longText = std::string(4000, 'a') + std::string(16000, 'b');
    const std::vector<Row> rows = {
        {"a long field keeps its last characters",
         [&](auto& f) { f.child("t", longText, "AXTextArea").visibleRange = true; },
         {std::string(16000, 'b')},
         1,
         0,
         0,
         1,
         1},
        {"a secure field is skipped, its children read",
         [](auto& f) {
             f.child("p", "hunter2", "AXSecureTextField");
             f.child("hint", "Password hint", "AXStaticText", "p");
         },
         {"Password hint"},
         1,
         0,
         1,
         0,
         0},
        {"title equal to description gives one text",
         [](auto& f) {
             auto& button = f.child("b", std::nullopt, "AXButton");
             button.attributes.title = "Send";
             button.attributes.description = " Send ";
         },
         {"Send"},
         1,
         0,
         0,
         0,
         0},
        {"only spaces and line breaks", [](auto& f) { f.child("s", " \n\t "); }, {}, 0, 0, 0, 0, 0},
        {"text without a frame lies outside",
         [](auto& f) { f.child("n", "Ana Korvane").attributes.frame.reset(); },
         {},
         0,
         1,
         0,
         0,
         0},
        {"text beside the window lies outside",
         [](auto& f) {
             f.child("n", "Ana Korvane").attributes.frame = ScreenRect{950, 100, 50, 50};
         },
         {},
         0,
         1,
         0,
         0,
         0},
        {"a failed read leaves the element without text",
         [](auto& f) { f.child("x", "Hidden").fails = true; },
         {},
         0,
         0,
         0,
         0,
         0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TreeFixture f;
        row.arrange(f);
        const auto reading = f.read();
        std::vector<std::string> texts;
        for (const auto& observation : reading.observations) {
            texts.push_back(observation.text);
            EXPECT_EQ(observation.source, ScreenTextSource::accessibility);
            EXPECT_EQ(observation.confidence, 1.0F);
        }
        EXPECT_EQ(texts, row.texts);
        EXPECT_EQ(reading.roles.size(), reading.observations.size());
        const auto& s = reading.statistics;
        EXPECT_EQ(s.stop, Stop::completed);
        EXPECT_EQ(s.elementsWithText, row.withText);
        EXPECT_EQ(s.elementsOutsideWindow, row.outside);
        EXPECT_EQ(s.secureFieldsSkipped, row.secure);
        EXPECT_EQ(s.elementsTruncated, row.truncated);
        EXPECT_EQ(s.elementsWithVisibleRange, row.visibleRange);
    }
}

TEST(AccessibilityScreenTextReader, RegionsAreNormalisedToTheWindowFromItsBottomLeft) {
    TreeFixture f;
    f.child("top", "Top line").attributes.frame = ScreenRect{100, 100, 400, 60};
    f.child("half", "Beyond the edge").attributes.frame = ScreenRect{700, 600, 400, 200};
    const auto reading = f.read();
    ASSERT_EQ(reading.observations.size(), 2U);
    EXPECT_EQ(reading.observations[0].region, (ScreenTextRegion{0, 0.9, 0.5, 0.1}));
    const auto& clipped = reading.observations[1].region;
    EXPECT_DOUBLE_EQ(clipped.x, 0.75);
    EXPECT_NEAR(clipped.y, 0, 1e-12);
    EXPECT_DOUBLE_EQ(clipped.width, 0.25);
    EXPECT_DOUBLE_EQ(clipped.height, 100.0 / 600.0);
    EXPECT_EQ(reading.observations[0].role, std::optional<std::string>("AXStaticText"));

    // A window frame of zero width gives every text the all-zero region.
    EXPECT_EQ(Reader::region(ScreenRect{1, 1, 5, 5}, ScreenRect{0, 0, 0, 600}), ScreenTextRegion{});
    EXPECT_FALSE(Reader::region(ScreenRect{1, 1, 0, 5}, ScreenRect{0, 0, 100, 600}));
}

TEST(AccessibilityScreenTextReader, CancellingMidWalkKeepsCountsButNoText) {
    TreeFixture f;
    for (int i = 0; i < 6; ++i) {
        f.child("t" + std::to_string(i), "Text " + std::to_string(i));
    }
    f.tree.onQuery = [&f](const std::string& query, const std::string& id) {
        if (query == "attributes" && id == "t3") {
            f.cancelled = true;
        }
    };
    const auto reading = f.read();
    EXPECT_EQ(reading.statistics.stop, Stop::cancelled);
    EXPECT_TRUE(reading.observations.empty());
    EXPECT_TRUE(reading.roles.empty());
    EXPECT_EQ(reading.statistics.elementsVisited, 5);
    EXPECT_EQ(reading.statistics.elementsWithText, 3);
}

TEST(AccessibilityScreenTextReader, CheckpointsAndCallTimeoutsFollowTheBudget) {
    TreeFixture f;
    f.addPlainChildren(599);
    f.queryDelay = 0.0005; // 603 queries: the read ends 0.05 s before its deadline
    const auto reading = f.read();
    EXPECT_EQ(reading.statistics.stop, Stop::completed);
    ASSERT_EQ(reading.statistics.checkpoints.size(), 2U);
    EXPECT_EQ(reading.statistics.checkpoints[0].elements, 250);
    EXPECT_EQ(reading.statistics.checkpoints[1].elements, 500);
    EXPECT_EQ(reading.statistics.roleCounts.at("AXGroup"), 599);
    EXPECT_EQ(reading.statistics.roleCounts.at("AXWindow"), 1);
    for (double timeout : f.tree.timeouts) {
        EXPECT_LE(timeout, 0.15 + 1e-6);
        EXPECT_GE(timeout, 0.001 - 1e-9);
    }
    // Near the deadline the timeout is what is left of the budget.
    EXPECT_LT(f.tree.timeouts.back(), 0.15 - 0.05);

    TreeFixture g;
    g.child("t", "Some text");
    auto limits = TreeFixture::limits();
    limits.maximumCharactersPerElement = 0;
    const auto none = g.read(limits);
    EXPECT_TRUE(none.observations.empty());
    EXPECT_EQ(none.statistics.elementsTruncated, 1);
}

TEST(AccessibilityScreenTextReader, WindowChoiceAndExistenceCheck) {
    // Without a frame the focused window is read; the window list is not needed.
    TreeFixture f;
    f.child("t", "Focused text");
    f.tree.windowLists.erase("app");
    const auto reading = AccessibilityScreenTextReader::readNow(
        f.environment(), TreeFixture::pid, std::nullopt, std::nullopt, TreeFixture::limits(),
        [] { return false; });
    ASSERT_EQ(reading.observations.size(), 1U);
    EXPECT_EQ(reading.observations[0].region, ScreenTextRegion{});

    const auto info = [](std::optional<platform::WindowInfo> answer) {
        return [answer](std::uint32_t) { return answer; };
    };
    const platform::WindowInfo shown{7, 42, 0, ScreenRect{0, 0, 100, 100}};
    EXPECT_TRUE(Reader::capturedWindowExists(42, std::nullopt, std::nullopt, info(std::nullopt)));
    EXPECT_TRUE(Reader::capturedWindowExists(42, 7, std::nullopt, info(shown)));
    EXPECT_FALSE(Reader::capturedWindowExists(43, 7, std::nullopt, info(shown)));
    EXPECT_TRUE(Reader::capturedWindowExists(42, 7, ScreenRect{1, 0, 100, 99}, info(shown)));
    EXPECT_FALSE(Reader::capturedWindowExists(42, 7, ScreenRect{2, 0, 100, 100}, info(shown)));
}

// Where each child costs a call of its own, children are fetched as the walk reaches them, so a
// slow application's budget is spent on elements, not on listing children never read.
TEST(AccessibilityScreenTextReader, ChildrenFetchedOneByOneWithinTheBudget) {
    for (const double delay : {0.0, 0.02}) {
        SCOPED_TRACE(delay);
        TreeFixture f;
        for (int i = 0; i < 40; ++i) {
            f.child("t" + std::to_string(i), "Line " + std::to_string(i));
        }
        f.tree.elements["w"].lazyChildren = true;
        int childQueries = 0;
        f.tree.onQuery = [&](const std::string& query, const std::string&) {
            childQueries += query == "child" ? 1 : 0;
            f.clock.advance(delay);
        };
        const auto reading = f.read();
        if (delay == 0) {
            EXPECT_EQ(reading.statistics.stop, Stop::completed);
            EXPECT_EQ(reading.observations.size(), 40U);
            EXPECT_EQ(reading.observations[39].text, "Line 39");
            EXPECT_EQ(childQueries, 40);
        } else {
            EXPECT_EQ(reading.statistics.stop, Stop::deadline);
            EXPECT_EQ(static_cast<int>(reading.observations.size()), childQueries);
            EXPECT_LT(childQueries, 10);
            EXPECT_GT(childQueries, 0);
        }
    }
}

TEST(AccessibilityScreenTextReader, ReadRunsOnTheWorkerAndHonoursCancellation) {
    TreeFixture f;
    f.child("t", "Worker text");
    const auto reading = blockingWait(AccessibilityScreenTextReader::read(
        f.environment(), TreeFixture::pid, TreeFixture::windowNumber, f.frame,
        TreeFixture::limits()));
    ASSERT_EQ(reading.observations.size(), 1U);

    auto cancelled = CancellationToken::create();
    cancelled.cancel();
    auto handle = spawnWith<AccessibilityScreenTextReading>(
        sharedThreadPool(),
        [&f] {
            return AccessibilityScreenTextReader::read(f.environment(), TreeFixture::pid,
                                                       TreeFixture::windowNumber, f.frame,
                                                       TreeFixture::limits());
        },
        cancelled);
    EXPECT_EQ(blockingWait(handle).statistics.stop, Stop::cancelled);
}

} // namespace
} // namespace vell

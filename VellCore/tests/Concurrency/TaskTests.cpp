#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

// Nested awaits `depth` deep; the innermost throws when `throwAtBottom`.
Task<int> chain(int depth, bool throwAtBottom) {
    if (depth == 0) {
        if (throwAtBottom) {
            throw std::runtime_error("bottom failed");
        }
        co_return 1;
    }
    co_return 1 + co_await chain(depth - 1, throwAtBottom);
}

TEST(Task, ValuesAndExceptionsTravelThroughNestedAwaits) {
    struct Case {
        int depth;
        bool throwAtBottom;
        int expected;
    };
    for (const Case& c : {Case{0, false, 1}, Case{5, false, 6}, Case{0, true, 0}, Case{5, true, 0},
                          Case{2000, false, 2001}}) {
        ManualExecutor main;
        auto handle = spawn(main, chain(c.depth, c.throwAtBottom));
        main.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.depth;
        if (c.throwAtBottom) {
            EXPECT_THROW(handle.result(), std::runtime_error) << c.depth;
        } else {
            EXPECT_EQ(handle.result(), c.expected);
        }
    }
}

TEST(Task, StartsOnlyWhenAwaitedOrSpawned) {
    int runs = 0;
    auto work = [&]() -> Task<void> {
        ++runs;
        co_return;
    };
    {
        Task<void> never = work();
        EXPECT_EQ(runs, 0);
    } // destroyed without running: frame freed, body never entered
    EXPECT_EQ(runs, 0);

    ManualExecutor main;
    auto handle = spawn(main, work());
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(main.runUntilIdle(), 1u);
    EXPECT_EQ(runs, 1);
}

TEST(Task, ResumesOnItsOwnExecutorAfterAwaitedWorkMovedAway) {
    ManualExecutor main;
    ManualExecutor background;
    std::vector<std::string> trace;
    auto child = [&]() -> Task<int> {
        co_await resumeOn(background);
        trace.push_back(background.isCurrent() ? "child on background" : "child elsewhere");
        co_return 7;
    };
    auto handle = spawn(main, [&]() -> Task<int> {
        const int value = co_await child();
        trace.push_back(main.isCurrent() ? "parent on main" : "parent elsewhere");
        co_return value;
    });

    main.runUntilIdle();
    EXPECT_TRUE(trace.empty());
    background.runUntilIdle(); // the child ends here; the parent must not continue here
    EXPECT_EQ(trace, std::vector<std::string>{"child on background"});
    EXPECT_FALSE(handle.isDone());
    main.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"child on background", "parent on main"}));
    EXPECT_EQ(handle.result(), 7);
}

TEST(Task, ExecutorRunsJobsInOrderAndYieldInterleaves) {
    ManualExecutor main;
    std::string trace;
    auto worker = [&](char name) -> Task<void> {
        for (int i = 0; i < 3; ++i) {
            trace += name;
            co_await yieldNow();
        }
    };
    auto a = spawn(main, worker('a'));
    auto b = spawn(main, worker('b'));
    main.runUntilIdle();
    EXPECT_EQ(trace, "ababab");
}

TEST(Task, SerialExecutorRunsOneJobAtATimeInOrder) {
    ManualExecutor pool;
    SerialExecutor serial(pool);
    std::string trace;
    for (char c : std::string("xyz")) {
        serial.schedule([&, c] {
            EXPECT_TRUE(serial.isCurrent());
            trace += c;
        });
    }
    EXPECT_EQ(pool.pendingCount(), 1u); // one drain job carries all three
    pool.runUntilIdle();
    EXPECT_EQ(trace, "xyz");
    EXPECT_FALSE(serial.isCurrent());
}

TEST(TaskHandle, EveryAwaiterGetsTheValueOrTheException) {
    for (bool fails : {false, true}) {
        ManualExecutor main;
        ManualExecutor other;
        auto slow = [&]() -> Task<std::string> {
            co_await yieldNow();
            co_await yieldNow();
            if (fails) {
                throw Error("download failed");
            }
            co_return "done";
        };
        auto target = spawn(main, slow());
        std::vector<std::string> seen;
        auto watch = [&](Executor& executor) -> Task<void> {
            try {
                std::string value = co_await target.value();
                seen.push_back(value + (executor.isCurrent() ? "" : " (wrong executor)"));
            } catch (const Error& error) {
                seen.push_back(error.message());
            }
        };
        auto first = spawn(main, watch(main));
        auto second = spawn(other, watch(other));
        other.runUntilIdle();
        main.runUntilIdle();
        other.runUntilIdle();
        const std::string expected = fails ? "download failed" : "done";
        EXPECT_EQ(seen, (std::vector<std::string>{expected, expected}));
        EXPECT_TRUE(first.isDone() && second.isDone());
    }
}

TEST(TaskHandle, ResultBeforeTheEndIsAnError) {
    ManualExecutor main;
    auto handle = spawn(main, chain(1, false));
    EXPECT_THROW(handle.result(), std::logic_error);
    main.runUntilIdle();
    EXPECT_EQ(handle.result(), 2);
}

TEST(TaskHandle, DroppedHandleLeavesTheTaskRunningWithItsCaptures) {
    ManualExecutor main;
    auto witness = std::make_shared<int>(0);
    std::weak_ptr<int> weak = witness;
    bool finished = false;
    {
        auto handle = spawn(main, [witness = std::move(witness), &finished]() -> Task<void> {
            co_await yieldNow();
            *witness += 1; // the lambda's capture is still alive after the first suspension
            finished = true;
        });
    }
    EXPECT_FALSE(weak.expired());
    main.runUntilIdle();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(weak.expired()); // freed with the task, once
}

TEST(TaskHandle, WhenDoneRunsOnceAtTheEndAfterCapturesAreReleasedOrAtOnce) {
    ManualExecutor main;
    auto capture = std::make_shared<int>(0);
    std::weak_ptr<int> weak = capture;
    auto handle =
        spawn(main, [capture = std::move(capture)]() -> Task<int> { co_return *capture; });
    int calls = 0;
    handle.whenDone([&] {
        EXPECT_TRUE(weak.expired());
        ++calls;
    });
    EXPECT_EQ(calls, 0);
    main.runUntilIdle();
    EXPECT_EQ(calls, 1);
    handle.whenDone([&] { ++calls; });
    EXPECT_EQ(calls, 2);
}

TEST(TaskHandle, BlockingWaitRefusesExecutorThreads) {
    ManualExecutor main;
    bool refused = false;
    main.schedule([&] {
        try {
            blockingWait(chain(0, false));
        } catch (const std::logic_error&) {
            refused = true;
        }
    });
    main.runUntilIdle();
    EXPECT_TRUE(refused);
}

} // namespace
} // namespace vell

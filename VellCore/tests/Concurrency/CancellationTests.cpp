#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

TEST(CancellationToken, CallbacksRunOnceAndOnlyWhileRegistered) {
    auto token = CancellationToken::create();
    int kept = 0;
    int dropped = 0;
    auto registration = token.onCancel([&] { ++kept; });
    token.onCancel([&] { ++dropped; }).reset();
    token.cancel();
    token.cancel();
    EXPECT_EQ(kept, 1);
    EXPECT_EQ(dropped, 0);
    EXPECT_TRUE(token.isCancelled());

    int late = 0;
    auto lateRegistration = token.onCancel([&] { ++late; }); // already cancelled: runs here
    EXPECT_EQ(late, 1);
}

TEST(CancellationToken, ChildFollowsParentButNotTheOtherWay) {
    auto parent = CancellationToken::create();
    auto child = CancellationToken::childOf(parent);
    auto sibling = CancellationToken::childOf(parent);
    child.cancel();
    EXPECT_FALSE(parent.isCancelled());
    EXPECT_FALSE(sibling.isCancelled());
    parent.cancel();
    EXPECT_TRUE(sibling.isCancelled());

    CancellationToken empty;
    empty.cancel();
    EXPECT_FALSE(empty.isCancelled());
    EXPECT_FALSE(CancellationToken::childOf(empty).isCancelled());
}

TEST(Cancellation, OutsideATaskNothingIsCancelled) {
    EXPECT_FALSE(isCancelled());
    EXPECT_NO_THROW(checkCancellation());
}

// A handle's cancellation reaches the innermost awaited task, even while it sleeps, and the
// error travels back out through every level.
TEST(Cancellation, CancellingAHandleReachesNestedSleepingChildren) {
    ManualExecutor main;
    ManualClock clock;
    std::vector<std::string> trace;
    struct Levels {
        ManualClock& clock;
        std::vector<std::string>& trace;
        Task<void> level(int depth) {
            if (depth == 0) {
                co_await clock.sleep(60);
                trace.push_back("woke");
                co_return;
            }
            try {
                co_await level(depth - 1);
            } catch (const CancellationError&) {
                trace.push_back("level " + std::to_string(depth) + " saw cancellation");
                throw;
            }
        }
    } levels{clock, trace};

    auto handle = spawn(main, levels.level(3));
    main.runUntilIdle();
    ASSERT_EQ(clock.sleeperCount(), 1u);
    handle.cancel();
    EXPECT_EQ(clock.sleeperCount(), 0u); // the sleeper left the clock on the cancelling thread
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), CancellationError);
    EXPECT_EQ(trace,
              (std::vector<std::string>{"level 1 saw cancellation", "level 2 saw cancellation",
                                        "level 3 saw cancellation"}));
}

TEST(Cancellation, TaskSeesItsOwnCancellationAndRunsHandlersOnTheCancellingThread) {
    ManualExecutor main;
    std::vector<std::string> trace;
    auto handle = spawn(main, [&]() -> Task<void> {
        auto registration = onCancel([&] {
            trace.push_back(main.isCurrent() ? "handler on main" : "handler on canceller");
        });
        trace.push_back(isCancelled() ? "cancelled" : "running");
        co_await yieldNow();
        trace.push_back(isCancelled() ? "cancelled" : "running");
        checkCancellation();
        trace.push_back("not reached");
    });
    main.runOne();
    handle.cancel();
    main.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"running", "handler on canceller", "cancelled"}));
    EXPECT_THROW(handle.result(), CancellationError);
}

TEST(Cancellation, SpawnedTasksHaveTokensOfTheirOwn) {
    ManualExecutor main;
    ManualClock clock;
    TaskHandle<void> inner;
    auto outer = spawn(main, [&]() -> Task<void> {
        inner = spawn(main, clock.sleep(5));
        co_await inner.value();
    });
    main.runUntilIdle();
    outer.cancel();
    main.runUntilIdle();
    EXPECT_FALSE(inner.isCancelled()); // unstructured: not a child of the outer task
    EXPECT_FALSE(outer.isDone());
    clock.advance(5);
    main.runUntilIdle();
    EXPECT_TRUE(inner.isDone() && outer.isDone());
    EXPECT_NO_THROW(outer.result());
}

} // namespace
} // namespace vell

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

struct Fixture {
    ManualExecutor main;
    ManualClock clock;
    std::vector<std::string> trace;

    // Sleeps `seconds`, then gives `value` or throws when `value` is negative; records how it
    // ended.
    Task<int> child(int value, double seconds) {
        try {
            co_await clock.sleep(seconds);
        } catch (const CancellationError&) {
            trace.push_back("child " + std::to_string(value) + " cancelled");
            throw;
        }
        if (value < 0) {
            throw std::runtime_error("child failed");
        }
        co_return value;
    }

    void settle() {
        for (int i = 0; i < 10; ++i) {
            main.runUntilIdle();
            clock.advance(1);
        }
        main.runUntilIdle();
    }
};

TEST(TaskGroup, ResultsArriveInCompletionOrder) {
    Fixture f;
    auto handle = spawn(
        f.main, withTaskGroup<int>(f.main, [&](TaskGroup<int>& group) -> Task<std::vector<int>> {
            group.add(f.child(30, 3));
            group.add(f.child(10, 1));
            group.add(f.child(20, 2));
            std::vector<int> order;
            while (auto value = co_await group.next()) {
                order.push_back(*value);
            }
            co_return order;
        }));
    f.settle();
    EXPECT_EQ(handle.result(), (std::vector<int>{10, 20, 30}));
}

TEST(TaskGroup, AThrowingBodyCancelsAndAwaitsTheRemainingChildren) {
    Fixture f;
    auto handle =
        spawn(f.main, withTaskGroup<int>(f.main, [&](TaskGroup<int>& group) -> Task<int> {
                  group.add(f.child(1, 100));
                  group.add(f.child(-1, 1));
                  group.add(f.child(2, 100));
                  int sum = 0;
                  while (auto value = co_await group.next()) { // the failing child rethrows here
                      sum += *value;
                  }
                  co_return sum;
              }));
    f.main.runUntilIdle();
    f.clock.advance(1);
    f.main.runUntilIdle(); // no more time needed: the long children are cancelled
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), std::runtime_error);
    std::sort(f.trace.begin(), f.trace.end());
    EXPECT_EQ(f.trace, (std::vector<std::string>{"child 1 cancelled", "child 2 cancelled"}));
    EXPECT_EQ(f.clock.sleeperCount(), 0u);
}

TEST(TaskGroup, AReturningBodyStillAwaitsItsChildrenWithoutCancellingThem) {
    Fixture f;
    int finished = 0;
    auto handle =
        spawn(f.main, withTaskGroup<void>(f.main, [&](TaskGroup<void>& group) -> Task<std::string> {
                  for (int i = 0; i < 3; ++i) {
                      group.add([&]() -> Task<void> {
                          co_await f.clock.sleep(2);
                          ++finished;
                      });
                  }
                  co_return "body done";
              }));
    f.main.runUntilIdle();
    EXPECT_FALSE(handle.isDone());
    f.clock.advance(2);
    f.main.runUntilIdle();
    EXPECT_EQ(finished, 3);
    EXPECT_EQ(handle.result(), "body done");
}

TEST(TaskGroup, CancellingTheOwningTaskReachesEveryChild) {
    Fixture f;
    auto handle =
        spawn(f.main, withTaskGroup<int>(f.main, [&](TaskGroup<int>& group) -> Task<void> {
                  group.add(f.child(1, 50));
                  group.add(f.child(2, 60));
                  while (auto finished = co_await group.next()) {
                  }
              }));
    f.main.runUntilIdle();
    handle.cancel();
    f.main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_THROW(handle.result(), CancellationError);
    EXPECT_EQ(f.trace.size(), 2u);
}

} // namespace
} // namespace vell

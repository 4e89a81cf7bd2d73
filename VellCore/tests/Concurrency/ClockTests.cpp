#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

TEST(ManualClock, SleepersWakeInDeadlineOrderFifoOnTies) {
    struct Case {
        std::vector<double> durations; // one sleeper each, named by index, started in order
        double advanceBy;
        std::string expectedWakeOrder;
    };
    const std::vector<Case> cases{
        {{3, 1, 2, 1}, 10, "1320"},
        {{3, 1, 2, 1}, 1.5, "13"},
        {{5, 5, 5}, 5, "012"},
        {{2, 0, -1}, 0, "12"}, // reached deadlines return without waiting
    };
    for (const Case& c : cases) {
        ManualExecutor main;
        ManualClock clock(100);
        std::string woke;
        std::vector<TaskHandle<void>> handles;
        for (std::size_t i = 0; i < c.durations.size(); ++i) {
            handles.push_back(spawn(main, [&, i]() -> Task<void> {
                co_await clock.sleep(c.durations[i]);
                woke += static_cast<char>('0' + i);
            }));
        }
        main.runUntilIdle();
        clock.advance(c.advanceBy);
        main.runUntilIdle();
        EXPECT_EQ(woke, c.expectedWakeOrder) << c.advanceBy;
        for (auto& handle : handles) {
            handle.cancel();
        }
        main.runUntilIdle();
        EXPECT_EQ(clock.sleeperCount(), 0u);
    }
}

TEST(ManualClock, AdvanceToMovesOnlyForwardAndWakesOnTheSleepersOwnExecutors) {
    ManualExecutor first;
    ManualExecutor second;
    ManualClock clock(10);
    std::vector<std::string> trace;
    auto sleeper = [&](ManualExecutor& home, std::string name, double until) -> Task<void> {
        co_await clock.sleepUntil(until);
        trace.push_back(name + (home.isCurrent() ? " at home" : " astray") + " at " +
                        std::to_string(static_cast<int>(clock.now())));
    };
    auto a = spawn(first, sleeper(first, "a", 20));
    auto b = spawn(second, sleeper(second, "b", 15));
    first.runUntilIdle();
    second.runUntilIdle();

    clock.advanceTo(5); // backwards: ignored
    EXPECT_EQ(clock.now(), 10);
    clock.advanceTo(30);
    EXPECT_EQ(clock.now(), 30);
    EXPECT_EQ(first.pendingCount(), 1u);
    EXPECT_EQ(second.pendingCount(), 1u);
    second.runUntilIdle();
    first.runUntilIdle();
    EXPECT_EQ(trace, (std::vector<std::string>{"b at home at 30", "a at home at 30"}));
}

TEST(ManualClock, SleepRefusesBadDeadlinesAndCancelledTasks) {
    ManualExecutor main;
    ManualClock clock;
    auto nan = spawn(main, clock.sleep(std::numeric_limits<double>::quiet_NaN()));
    auto forever = spawn(main, clock.sleep(std::numeric_limits<double>::infinity()));
    auto cancelledFirst = spawn(main, clock.sleep(1));
    cancelledFirst.cancel();
    main.runUntilIdle();
    EXPECT_THROW(nan.result(), std::invalid_argument);
    EXPECT_THROW(cancelledFirst.result(), CancellationError);
    clock.advance(1e300);
    main.runUntilIdle();
    EXPECT_FALSE(forever.isDone());
    forever.cancel();
    main.runUntilIdle();
    EXPECT_THROW(forever.result(), CancellationError);
}

TEST(SystemClock, ReadsTheRightClocks) {
    timespec monotonic{};
    clock_gettime(CLOCK_MONOTONIC, &monotonic);
    EXPECT_NEAR(SystemClock(SystemClock::Kind::monotonic).now(),
                static_cast<double>(monotonic.tv_sec) + monotonic.tv_nsec * 1e-9, 1.0);
    EXPECT_GE(SystemClock(SystemClock::Kind::continuous).now(),
              SystemClock(SystemClock::Kind::monotonic).now());
    // The wall clock counts from 2001-01-01 00:00:00 UTC.
    EXPECT_NEAR(SystemClock(SystemClock::Kind::wall).now(),
                static_cast<double>(std::time(nullptr)) - 978307200.0, 2.0);
}

} // namespace
} // namespace vell

#include "VellCore/Concurrency/AsyncMutex.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vell {
namespace {

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrderAcrossAwaits) {
    ManualExecutor main;
    ManualExecutor other;
    AsyncMutex mutex;
    std::string trace;
    auto critical = [&](char name) -> Task<void> {
        auto guard = co_await mutex.lock();
        trace += name;
        co_await yieldNow(); // still held across the await
        co_await yieldNow();
        trace += name;
    };
    std::vector<TaskHandle<void>> handles;
    handles.push_back(spawn(main, critical('a')));
    handles.push_back(spawn(other, critical('b')));
    handles.push_back(spawn(main, critical('c')));
    handles.push_back(spawn(other, critical('d')));
    main.runOne();  // a locks
    other.runOne(); // b queues
    main.runOne();  // c queues
    other.runOne(); // d queues
    EXPECT_FALSE(mutex.tryLock().has_value());
    while (main.runUntilIdle() + other.runUntilIdle() > 0) {
    }
    EXPECT_EQ(trace, "aabbccdd");
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_TRUE(mutex.tryLock().has_value());
}

TEST(AsyncMutex, GuardReleasesEarlyAndOnMove) {
    AsyncMutex mutex;
    auto guard = mutex.tryLock();
    ASSERT_TRUE(guard);
    auto moved = std::move(*guard);
    guard.reset(); // the moved-from guard releases nothing
    EXPECT_TRUE(mutex.isLocked());
    moved.unlock();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(OneShot, TheFirstResolutionWins) {
    struct Case {
        bool firstIsValue;
        bool secondIsValue;
        std::string expected;
    };
    for (const Case& c :
         {Case{true, true, "first"}, Case{true, false, "first"}, Case{false, true, "!first failed"},
          Case{false, false, "!first failed"}}) {
        ManualExecutor main;
        OneShot<std::string> slot;
        std::vector<std::string> seen;
        auto awaiter = [&](OneShot<std::string> shared) -> Task<void> {
            try {
                seen.push_back(co_await shared.value());
            } catch (const std::exception& error) {
                seen.push_back(std::string("!") + error.what());
            }
        };
        auto early = spawn(main, awaiter(slot));
        main.runUntilIdle();
        auto settle = [&](bool isValue, const std::string& name) {
            return isValue
                       ? slot.resolve(name)
                       : slot.fail(std::make_exception_ptr(std::runtime_error(name + " failed")));
        };
        EXPECT_TRUE(settle(c.firstIsValue, "first"));
        EXPECT_FALSE(settle(c.secondIsValue, "second"));
        auto late = spawn(main, awaiter(slot)); // awaiting after resolution gives it at once
        main.runUntilIdle();
        EXPECT_EQ(seen, (std::vector<std::string>{c.expected, c.expected}));
    }
}

TEST(OneShot, ACancelledAwaiterLeavesTheSlotOpenForOthers) {
    ManualExecutor main;
    OneShot<void> ready;
    auto cancelled = spawn(main, [ready]() -> Task<void> { co_await ready.value(); });
    auto patient = spawn(main, [ready]() -> Task<void> { co_await ready.value(); });
    main.runUntilIdle();
    cancelled.cancel();
    main.runUntilIdle();
    EXPECT_THROW(cancelled.result(), CancellationError);
    EXPECT_FALSE(ready.isResolved());
    EXPECT_FALSE(patient.isDone());
    EXPECT_TRUE(ready.resolve());
    main.runUntilIdle();
    EXPECT_NO_THROW(patient.result());
}

TEST(Published, SubscribersSeeLaterValuesUntilTheirSubscriptionEnds) {
    Published<int> level(1);
    std::vector<int> seen;
    std::vector<int> withCurrent;
    {
        auto subscription = level.subscribe([&](const int& value) { seen.push_back(value); });
        auto current =
            level.subscribe([&](const int& value) { withCurrent.push_back(value); }, true);
        level.set(2);
        level.set(3);
        EXPECT_EQ(level.subscriberCount(), 2u);
    }
    level.set(4);
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(withCurrent, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(level.value(), 4);
    EXPECT_EQ(level.subscriberCount(), 0u);
}

TEST(Published, ASubscriptionMayOutliveItsPublisherOrEndItselfInItsCallback) {
    std::optional<Subscription> outliving;
    std::optional<Subscription> selfEnding;
    int calls = 0;
    {
        Published<std::string> name("a");
        outliving = name.subscribe([&](const std::string&) { ++calls; });
        selfEnding = name.subscribe([&](const std::string&) {
            ++calls;
            selfEnding.reset(); // unsubscribing from inside its own callback
        });
        name.set("b");
        name.set("c");
    }
    EXPECT_EQ(calls, 3); // outliving twice, selfEnding once
    outliving.reset();   // the publisher is gone: nothing to touch
}

// A callback that waits for another thread's set (here: joins it) would deadlock if subscribers
// were told under a lock; the other thread's value is queued and told after the current one.
TEST(Published, ACallbackMaySetFromAnotherThreadAndWaitForIt) {
    Published<int> level(0);
    std::vector<int> first;
    std::vector<int> second;
    auto a = level.subscribe([&](const int& value) {
        first.push_back(value);
        if (value == 1) {
            std::thread other([&] { level.set(2); });
            other.join();
            level.set(3); // from inside the callback, on the telling thread
        }
    });
    auto b = level.subscribe([&](const int& value) { second.push_back(value); });
    level.set(1);
    EXPECT_EQ(first, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(second, (std::vector<int>{1, 2, 3})); // every subscriber in set order
    EXPECT_EQ(level.value(), 3);
}

TEST(Published, ACallbackMayUnsubscribeOthersAndSubscribeNewOnes) {
    Published<int> level(0);
    std::vector<std::string> trace;
    std::optional<Subscription> other;
    std::optional<Subscription> added;
    auto first = level.subscribe([&](const int& value) {
        trace.push_back("first " + std::to_string(value));
        if (value == 1) {
            other.reset(); // not told of 1, though it was subscribed when 1 was set
            added = level.subscribe(
                [&](const int& v) { trace.push_back("added " + std::to_string(v)); }, true);
        }
    });
    other = level.subscribe(
        [&](const int& value) { trace.push_back("other " + std::to_string(value)); });
    level.set(1);
    level.set(2);
    EXPECT_EQ(trace, (std::vector<std::string>{"first 1", "added 1", "first 2", "added 2"}));
}

} // namespace
} // namespace vell

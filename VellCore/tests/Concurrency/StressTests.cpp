// Real threads, many tasks, racing cancellation. These run under ThreadSanitizer (`make tsan`);
// waits are bounded so a lost wake-up fails instead of hanging.

#include "VellCore/Concurrency/AsyncMutex.hpp"
#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/BroadcastStream.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskGroup.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace vell {
namespace {

// Waits at most 20 s for `handle`; false when it did not finish in time.
template <class T> bool finishes(const TaskHandle<T>& handle) {
    auto done = std::make_shared<std::pair<std::mutex, std::condition_variable>>();
    auto flag = std::make_shared<bool>(false);
    handle.whenDone([done, flag] {
        std::lock_guard lock(done->first);
        *flag = true;
        done->second.notify_all();
    });
    std::unique_lock lock(done->first);
    return done->second.wait_for(lock, std::chrono::seconds(20), [&] { return *flag; });
}

Task<long> square(long n) {
    co_return n* n;
}

TEST(ConcurrencyStress, ManyTasksHopBetweenPoolAndActorWithoutLosingUpdates) {
    ThreadPoolExecutor pool(4);
    SerialExecutor actor(pool);
    long total = 0; // touched only on the actor
    std::atomic<int> strayResumes{0};
    auto add = [&](long n) -> Task<void> {
        co_await resumeOn(actor);
        total += co_await square(n);
    };
    std::vector<TaskHandle<void>> handles;
    for (long n = 1; n <= 2000; ++n) {
        handles.push_back(spawn(pool, [&, n]() -> Task<void> {
            co_await add(n); // finishes on the actor; this coroutine continues on the pool
            if (!pool.isCurrent()) {
                ++strayResumes;
            }
        }));
    }
    for (auto& handle : handles) {
        ASSERT_TRUE(finishes(handle));
        handle.result();
    }
    auto read = spawn(actor, [&]() -> Task<long> { co_return total; });
    EXPECT_EQ(blockingWait(read), 2000L * 2001 * 4001 / 6);
    EXPECT_EQ(strayResumes.load(), 0);
}

TEST(ConcurrencyStress, CancelRacesResolutionAndEveryTaskEndsOnce) {
    ThreadPoolExecutor pool(4);
    for (int round = 0; round < 300; ++round) {
        OneShot<int> slot;
        auto handle = spawn(pool, [slot]() -> Task<int> {
            auto body = [slot](TaskGroup<int>& group) -> Task<int> {
                group.add([slot]() -> Task<int> { co_return co_await slot.value(); });
                group.add([]() -> Task<int> {
                    co_await SystemClock().sleep(1000);
                    co_return 0;
                });
                auto first = co_await group.next();
                group.cancelAll();
                co_return first.value_or(-1);
            };
            co_return co_await withTaskGroup<int>(std::move(body));
        });
        std::thread resolver([slot] { slot.resolve(7); });
        handle.cancel();
        resolver.join();
        ASSERT_TRUE(finishes(handle)) << round;
        try {
            EXPECT_EQ(handle.result(), 7);
        } catch (const CancellationError&) {
        }
    }
}

TEST(ConcurrencyStress, SystemClocksSleepAtLeastTheirTimeAndWakeEarlyOnCancel) {
    for (auto kind :
         {SystemClock::Kind::monotonic, SystemClock::Kind::continuous, SystemClock::Kind::wall}) {
        SystemClock clock(kind);
        const double start = clock.now();
        blockingWait(clock.sleep(0.02));
        EXPECT_GE(clock.now() - start, 0.02);

        std::vector<TaskHandle<void>> sleepers;
        for (int i = 0; i < 50; ++i) {
            sleepers.push_back(spawn(sharedThreadPool(), clock.sleep(1000 + i)));
        }
        std::thread canceller([&] {
            for (auto& sleeper : sleepers) {
                sleeper.cancel();
            }
        });
        canceller.join();
        for (auto& sleeper : sleepers) {
            ASSERT_TRUE(finishes(sleeper));
            EXPECT_THROW(sleeper.result(), CancellationError);
        }
    }
}

TEST(ConcurrencyStress, AsyncMutexKeepsAPlainCounterExact) {
    ThreadPoolExecutor pool(4);
    AsyncMutex mutex;
    int counter = 0; // guarded by `mutex` only
    std::vector<TaskHandle<void>> handles;
    for (int i = 0; i < 400; ++i) {
        handles.push_back(spawn(pool, [&]() -> Task<void> {
            for (int j = 0; j < 5; ++j) {
                auto guard = co_await mutex.lock();
                const int seen = counter;
                co_await yieldNow();
                counter = seen + 1;
            }
        }));
    }
    for (auto& handle : handles) {
        ASSERT_TRUE(finishes(handle));
    }
    auto guard = mutex.tryLock();
    ASSERT_TRUE(guard);
    EXPECT_EQ(counter, 2000);
}

TEST(ConcurrencyStress, StreamsCarryEveryElementInOrderAcrossThreads) {
    constexpr int count = 3000;
    auto [stream, continuation] = AsyncStream<int>::make();
    BroadcastStream<int> broadcast;
    std::vector<AsyncStream<int>> subscribers;
    for (int i = 0; i < 3; ++i) {
        subscribers.push_back(broadcast.subscribe());
    }
    auto inOrder = [](AsyncStream<int>& source) -> Task<bool> {
        int expected = 0;
        while (auto element = co_await source.next()) {
            if (*element != expected++) {
                co_return false;
            }
        }
        co_return expected == count;
    };
    std::vector<TaskHandle<bool>> readers;
    readers.push_back(spawn(sharedThreadPool(), inOrder(stream)));
    for (auto& subscriber : subscribers) {
        readers.push_back(spawn(sharedThreadPool(), inOrder(subscriber)));
    }
    std::thread producer([&, continuation = continuation] {
        for (int i = 0; i < count; ++i) {
            continuation.yield(i);
            broadcast.send(i);
        }
        continuation.finish();
        broadcast.finish();
    });
    producer.join();
    for (auto& reader : readers) {
        ASSERT_TRUE(finishes(reader));
        EXPECT_TRUE(reader.result());
    }
}

TEST(ConcurrencyStress, PublishedNeverCallsASubscriberAfterItsSubscriptionEnds) {
    Published<int> level(0);
    std::atomic<bool> stop{false};
    std::thread setter([&] {
        for (int i = 1; !stop; ++i) {
            level.set(i);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        auto owned = std::make_unique<int>(0);
        auto subscription =
            level.subscribe([raw = owned.get()](const int& value) { *raw = value; });
        subscription.cancel();
        owned.reset(); // a late callback would write freed memory (caught by the sanitizers)
    }
    stop = true;
    setter.join();
    EXPECT_EQ(level.subscriberCount(), 0u);
}

TEST(ConcurrencyStress, ManyAwaitersOfOneHandleOnManyThreads) {
    ThreadPoolExecutor pool(4);
    OneShot<void> go;
    auto target = spawn(pool, [go]() -> Task<int> {
        co_await go.value();
        co_return 99;
    });
    std::vector<TaskHandle<int>> awaiters;
    for (int i = 0; i < 200; ++i) {
        awaiters.push_back(
            spawn(pool, [target]() -> Task<int> { co_return co_await target.value(); }));
    }
    go.resolve();
    for (auto& awaiter : awaiters) {
        ASSERT_TRUE(finishes(awaiter));
        EXPECT_EQ(awaiter.result(), 99);
    }
}

} // namespace
} // namespace vell

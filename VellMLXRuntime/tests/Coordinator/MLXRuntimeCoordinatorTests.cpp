#include "VellMLXRuntime/Coordinator/MLXRuntimeCoordinator.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellMLXRuntime/Coordinator/TensorBufferCache.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

using Priority = MLXRuntimeCoordinator::Priority;
using CachePolicy = MLXRuntimeCoordinator::CachePolicy;
using Lease = MLXRuntimeCoordinator::Lease;

constexpr std::int64_t MiB = 1024 * 1024;
constexpr std::int64_t GiB = 1024 * MiB;

// Keeps the limit and writes every call down, so tests can see their order.
class RecordingCache final : public TensorBufferCache {
public:
    explicit RecordingCache(std::int64_t limit) : limit(limit) {}
    std::int64_t cacheLimit() const override { return limit; }
    void setCacheLimit(std::int64_t bytes) override {
        limit = bytes;
        calls.push_back("limit " + std::to_string(bytes));
    }
    void clearCache() override { calls.push_back("clear"); }

    std::int64_t limit;
    std::vector<std::string> calls;
};

class MLXRuntimeCoordinatorTest : public ::testing::Test {
protected:
    explicit MLXRuntimeCoordinatorTest(std::int64_t limit = 8 * GiB,
                                       std::uint64_t memory = 32ull * GiB)
        : cache(limit), memory(memory), coordinator(main, cache, this->memory) {}

    // Takes a lease in a task of its own, writes `name` down once it holds it, and releases it at
    // once unless told to keep it.
    TaskHandle<Lease> request(std::string name, Priority priority,
                              CachePolicy policy = CachePolicy::inherit, bool keep = false) {
        auto handle = spawn(main, [this, name, priority, policy, keep]() -> Task<Lease> {
            const Lease lease = co_await coordinator.acquire(priority, policy);
            served.push_back(name);
            if (!keep) {
                coordinator.release(lease, false);
            }
            co_return lease;
        });
        main.runUntilIdle();
        return handle;
    }

    ManualExecutor main;
    RecordingCache cache;
    platform::testing::FakePhysicalMemory memory;
    MLXRuntimeCoordinator coordinator;
    std::vector<std::string> served;
};

TEST_F(MLXRuntimeCoordinatorTest, IdleRuntimeGrantsAtOnceWhateverThePriority) {
    auto cleanup = request("cleanup", Priority::cleanup, CachePolicy::inherit, true);
    auto speech = request("speech", Priority::speech);
    EXPECT_EQ(served, (std::vector<std::string>{"cleanup"}));
    ASSERT_TRUE(cleanup.isDone());
    EXPECT_FALSE(speech.isDone());

    coordinator.release(cleanup.result(), false);
    main.runUntilIdle();
    EXPECT_EQ(served, (std::vector<std::string>{"cleanup", "speech"}));
}

TEST_F(MLXRuntimeCoordinatorTest, WaitersAreServedBySpeechFirstThenArrival) {
    auto holder = request("holder", Priority::cleanup, CachePolicy::inherit, true);
    request("cleanup#1", Priority::cleanup);
    request("speech#2", Priority::speech);
    request("cleanup#3", Priority::cleanup);
    request("speech#4", Priority::speech);
    EXPECT_EQ(served.size(), 1u);

    coordinator.release(holder.result(), false);
    main.runUntilIdle();
    EXPECT_EQ(served, (std::vector<std::string>{"holder", "speech#2", "speech#4", "cleanup#1",
                                                "cleanup#3"}));
}

TEST_F(MLXRuntimeCoordinatorTest, ReleasingTwiceOrAStaleLeaseChangesNothing) {
    auto first = request("first", Priority::speech, CachePolicy::cleanup, true);
    auto second = request("second", Priority::speech, CachePolicy::inherit, true);
    coordinator.release(first.result(), false);
    main.runUntilIdle();
    ASSERT_EQ(served, (std::vector<std::string>{"first", "second"}));
    request("third", Priority::speech);
    const auto callsBefore = cache.calls;

    coordinator.release(first.result(), true); // already released: ignored
    main.runUntilIdle();
    EXPECT_EQ(served.size(), 2u) << "no waiter may be served by a stale release";
    EXPECT_EQ(cache.calls, callsBefore) << "a stale release leaves the cache alone";

    coordinator.release(second.result(), false);
    main.runUntilIdle();
    EXPECT_EQ(served.back(), "third");
}

TEST_F(MLXRuntimeCoordinatorTest, CancelledWaiterStillGetsItsTurnAndPassesItOn) {
    auto holder = request("holder", Priority::speech, CachePolicy::inherit, true);
    auto cancelled = request("cancelled", Priority::speech);
    request("next", Priority::cleanup);
    cancelled.cancel();
    main.runUntilIdle();
    EXPECT_EQ(served.size(), 1u);

    coordinator.release(holder.result(), false);
    main.runUntilIdle();
    EXPECT_EQ(served, (std::vector<std::string>{"holder", "cancelled", "next"}));
    EXPECT_TRUE(cancelled.isDone());
}

TEST_F(MLXRuntimeCoordinatorTest, ClearingEmptiesTheCacheBeforeTheLimitIsRestored) {
    auto holder = request("holder", Priority::cleanup, CachePolicy::cleanup, true);
    EXPECT_EQ(cache.limit, 20 * MiB);
    coordinator.release(holder.result(), true);
    main.runUntilIdle();
    EXPECT_EQ(cache.calls,
              (std::vector<std::string>{"limit 20971520", "clear", "limit 8589934592"}));
    EXPECT_EQ(holder.result().previousCacheLimit, 8 * GiB);
}

TEST_F(MLXRuntimeCoordinatorTest, NextLeaseFindsTheLimitItsPredecessorRestored) {
    auto holder = request("holder", Priority::speech, CachePolicy::largeSpeech, true);
    EXPECT_EQ(cache.limit, 4 * GiB);
    auto next = request("next", Priority::cleanup, CachePolicy::cleanup, true);
    cache.setCacheLimit(123); // the holder changes the limit during its lease
    coordinator.release(holder.result(), false);
    main.runUntilIdle();
    ASSERT_TRUE(next.isDone());
    EXPECT_EQ(next.result().previousCacheLimit, 8 * GiB);
    EXPECT_EQ(cache.limit, 20 * MiB);
    EXPECT_NE(next.result().id, holder.result().id);
}

TEST(MLXRuntimeCoordinatorPolicyTest, PoliciesOnlyLowerTheLimitAndReleaseRestoresIt) {
    struct Case {
        const char* name;
        CachePolicy policy;
        std::uint64_t physical;
        std::int64_t current;
        std::int64_t during;
    } cases[] = {
        {"inherit", CachePolicy::inherit, 32ull * GiB, 8 * GiB, 8 * GiB},
        {"cleanup above 20 MiB", CachePolicy::cleanup, 32ull * GiB, 100 * MiB, 20 * MiB},
        {"cleanup below 20 MiB", CachePolicy::cleanup, 32ull * GiB, 10 * MiB, 10 * MiB},
        {"large speech on 32 GiB", CachePolicy::largeSpeech, 32ull * GiB, 8 * GiB, 4 * GiB},
        {"large speech on exactly 16 GiB", CachePolicy::largeSpeech, 16ull * GiB, 5 * GiB, 4 * GiB},
        {"large speech under the 4 GiB cap", CachePolicy::largeSpeech, 32ull * GiB, GiB, GiB},
        {"large speech on 8 GiB", CachePolicy::largeSpeech, 8ull * GiB, 4 * GiB, 2 * GiB},
        {"large speech on 8 GiB, limit below a quarter", CachePolicy::largeSpeech, 8ull * GiB, GiB,
         GiB},
        {"large speech, memory unknown", CachePolicy::largeSpeech, 0, 4 * GiB, 4 * GiB},
        {"large speech, 3 bytes of memory", CachePolicy::largeSpeech, 3, 4 * GiB, 4 * GiB},
    };
    for (const auto& c : cases) {
        ManualExecutor main;
        RecordingCache cache(c.current);
        platform::testing::FakePhysicalMemory memory(c.physical);
        MLXRuntimeCoordinator coordinator(main, cache, memory);
        auto handle = spawn(main, coordinator.acquire(Priority::speech, c.policy));
        main.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << c.name;
        EXPECT_EQ(cache.limit, c.during) << c.name;
        EXPECT_EQ(handle.result().previousCacheLimit, c.current) << c.name;
        coordinator.release(handle.result(), false);
        main.runUntilIdle();
        EXPECT_EQ(cache.limit, c.current) << c.name;
    }
}

TEST_F(MLXRuntimeCoordinatorTest, GuardReleasesOnEveryPath) {
    struct Case {
        const char* name;
        bool fail;
        bool clearOnRelease;
        bool explicitRelease;
        std::vector<std::string> calls;
    } cases[] = {
        {"thrown error, clearing guard", true, true, false, {"clear", "limit 8589934592"}},
        {"normal end, plain guard", false, false, false, {"limit 8589934592"}},
        {"explicit release without clearing", false, true, true, {"limit 8589934592"}},
    };
    for (const auto& c : cases) {
        cache.calls.clear();
        served.clear();
        auto user = spawn(main, [&]() -> Task<void> {
            auto guard = co_await coordinator.lease(Priority::speech, CachePolicy::inherit,
                                                    c.clearOnRelease);
            if (c.explicitRelease) {
                guard.release(false);
            }
            if (c.fail) {
                throw std::runtime_error("load failed");
            }
        });
        request("after", Priority::cleanup);
        main.runUntilIdle();
        ASSERT_TRUE(user.isDone()) << c.name;
        EXPECT_EQ(served, (std::vector<std::string>{"after"})) << c.name;
        auto expected = c.calls;
        expected.push_back("limit 8589934592"); // "after" releases its own lease
        EXPECT_EQ(cache.calls, expected) << c.name;
    }
}

TEST_F(MLXRuntimeCoordinatorTest, MovedGuardReleasesOnce) {
    auto user = spawn(main, [&]() -> Task<void> {
        auto guard = co_await coordinator.lease(Priority::speech, CachePolicy::inherit, true);
        auto moved = std::move(guard);
        moved.release();
    });
    main.runUntilIdle();
    EXPECT_EQ(cache.calls, (std::vector<std::string>{"clear", "limit 8589934592"}));
    ASSERT_TRUE(user.isDone());
}

TEST(MLXRuntimeCoordinatorPriorityTest, RawValues) {
    EXPECT_EQ(MLXRuntimeCoordinator::priority(0), Priority::cleanup);
    EXPECT_EQ(MLXRuntimeCoordinator::priority(1), Priority::speech);
    EXPECT_EQ(MLXRuntimeCoordinator::priority(2), std::nullopt);
    EXPECT_EQ(MLXRuntimeCoordinator::priority(-1), std::nullopt);
}

TEST(MLXRuntimeCoordinatorStressTest, NeverTwoHoldersAtOnceOnThePool) {
    RecordingCache cache(8 * GiB);
    platform::testing::FakePhysicalMemory memory(8ull * GiB);
    MLXRuntimeCoordinator coordinator(sharedThreadPool(), cache, memory);
    std::atomic<int> holders{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> grants{0};
    constexpr int users = 8;
    constexpr int rounds = 40;
    std::vector<TaskHandle<void>> handles;
    for (int user = 0; user < users; ++user) {
        handles.push_back(spawn(sharedThreadPool(), [&, user]() -> Task<void> {
            for (int round = 0; round < rounds; ++round) {
                const auto priority = (user + round) % 2 ? Priority::speech : Priority::cleanup;
                const auto policy =
                    round % 3 == 0 ? CachePolicy::largeSpeech : CachePolicy::cleanup;
                auto guard = co_await coordinator.lease(priority, policy, round % 2 == 0);
                if (holders.fetch_add(1) != 0)
                    overlaps.fetch_add(1);
                grants.fetch_add(1);
                co_await yieldNow();
                holders.fetch_sub(1);
                guard.release();
            }
        }));
    }
    for (const auto& handle : handles)
        blockingWait(handle);
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(grants.load(), users * rounds);
    // Every lease restored the limit it found.
    auto last =
        spawn(sharedThreadPool(), coordinator.acquire(Priority::speech, CachePolicy::inherit));
    EXPECT_EQ(blockingWait(last).previousCacheLimit, 8 * GiB);
    coordinator.release(last.result(), false);
    // The release is queued on the coordinator; let it run before the coordinator goes.
    blockingWait(spawn(coordinator.executor(), []() -> Task<void> { co_return; }));
}

TEST(MLXRuntimeCoordinatorSharedTest, OneInstanceServesLeasesOnThePool) {
    auto& shared = MLXRuntimeCoordinator::shared();
    EXPECT_EQ(&shared, &MLXRuntimeCoordinator::shared());
    auto run = [&]() -> Task<int> {
        auto first = co_await shared.lease(Priority::speech, CachePolicy::inherit, false);
        first.release();
        auto second = co_await shared.lease(Priority::cleanup, CachePolicy::inherit, false);
        co_return second.lease().id != first.lease().id ? 2 : 0;
    };
    EXPECT_EQ(blockingWait(spawn(sharedThreadPool(), run)), 2);
}

} // namespace
} // namespace vell

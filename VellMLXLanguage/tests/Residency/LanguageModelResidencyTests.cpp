#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMLXLanguage/Residency/LanguageModelResidency.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace vell {
namespace {

using Lease = LanguageModelResidency::Lease;
using testing::eventually;

class ResidencyTest : public ::testing::Test {
protected:
    ~ResidencyTest() override { blockingWait(residency.shutdown()); }

    // An unload that records which owner it unloaded.
    LanguageModelResidency::Unload unloadOf(const std::string& name) {
        return [this, name]() -> Task<void> {
            std::lock_guard lock(mutex);
            unloads.push_back(name);
            co_return;
        };
    }
    std::vector<std::string> unloaded() {
        std::lock_guard lock(mutex);
        return unloads;
    }
    Lease acquire(const UUID& owner, const std::string& name) {
        return blockingWait(residency.acquire(owner, unloadOf(name)));
    }

    ManualClock clock;
    LanguageModelResidency residency{sharedThreadPool(), clock, 90};
    const UUID a = UUID::random(), b = UUID::random();
    std::mutex mutex;
    std::vector<std::string> unloads;
};

TEST_F(ResidencyTest, OwnersTakeTurnsAndTheSameOwnerStays) {
    const Lease first = acquire(a, "a");
    blockingWait(residency.release(first));
    const Lease second = acquire(a, "a again");
    EXPECT_NE(first, second);
    blockingWait(residency.release(second));
    blockingWait(residency.release(second)); // a second release changes nothing
    EXPECT_TRUE(unloaded().empty());

    const Lease other = acquire(b, "b");
    EXPECT_EQ(unloaded(), std::vector<std::string>{"a"}); // the first closure stayed
    EXPECT_EQ(blockingWait(residency.residentOwner()), b);
    blockingWait(residency.release(other));
}

TEST_F(ResidencyTest, AQueuedRequestGetsTheLockStraightFromTheRelease) {
    const Lease held = acquire(b, "b");
    auto waiting = spawn(sharedThreadPool(), residency.acquire(a, unloadOf("a")));
    auto evicting = spawn(sharedThreadPool(), residency.evict(b));
    EXPECT_TRUE(unloaded().empty());
    blockingWait(residency.release(held));
    const Lease granted = blockingWait(waiting);
    EXPECT_EQ(unloaded(), std::vector<std::string>{"b"});
    // Whichever of the two queued first, b is unloaded once and a ends resident.
    blockingWait(residency.release(granted));
    blockingWait(evicting);
    EXPECT_EQ(blockingWait(residency.residentOwner()), a);
}

TEST_F(ResidencyTest, ACancelledWaiterKeepsItsPlaceThenGivesTheLockOn) {
    const Lease held = acquire(a, "a");
    auto cancelled = spawn(sharedThreadPool(), residency.acquire(b, unloadOf("b")));
    cancelled.cancel();
    blockingWait(residency.release(held));
    EXPECT_THROW(blockingWait(cancelled), CancellationError);
    // The cancelled request gave the lock back without touching the resident.
    blockingWait(residency.release(acquire(a, "a2")));
    EXPECT_TRUE(unloaded().empty());
    EXPECT_EQ(blockingWait(residency.residentOwner()), a);
}

TEST_F(ResidencyTest, IdleModelsAreUnloadedAfterNinetySeconds) {
    blockingWait(residency.release(acquire(a, "a")));
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    clock.advance(89);
    // A request at 89 seconds stops the countdown; it starts afresh at the next release.
    blockingWait(residency.release(acquire(a, "a")));
    ASSERT_TRUE(eventually([&] { return clock.sleeperCount() == 1; }));
    clock.advance(89);
    EXPECT_TRUE(unloaded().empty());
    clock.advance(1);
    ASSERT_TRUE(eventually([&] { return unloaded().size() == 1; }));
    EXPECT_EQ(blockingWait(residency.residentOwner()), std::nullopt);
    EXPECT_EQ(clock.sleeperCount(), 0u);
}

TEST_F(ResidencyTest, MemoryPressureUnloadsNowOrAtTheRelease) {
    blockingWait(residency.release(acquire(a, "a")));
    blockingWait(residency.memoryPressure());
    EXPECT_EQ(unloaded(), std::vector<std::string>{"a"});
    blockingWait(residency.memoryPressure()); // nothing resident: nothing to unload

    const Lease held = acquire(b, "b");
    blockingWait(residency.memoryPressure());
    EXPECT_EQ(unloaded().size(), 1u); // b holds the lock: its release unloads
    blockingWait(residency.release(held));
    EXPECT_EQ(unloaded(), (std::vector<std::string>{"a", "b"}));
    // The same owner comes back to an empty slot and is recorded again.
    const Lease again = acquire(b, "b again");
    EXPECT_EQ(blockingWait(residency.residentOwner()), b);
    blockingWait(residency.release(again));
}

TEST_F(ResidencyTest, EvictionTouchesOnlyItsOwner) {
    const Lease held = acquire(a, "a");
    auto evicting = spawn(sharedThreadPool(), residency.evict(a));
    blockingWait(residency.release(held));
    blockingWait(evicting);
    EXPECT_EQ(unloaded(), std::vector<std::string>{"a"});
    blockingWait(residency.release(acquire(b, "b")));
    blockingWait(residency.evict(a));
    EXPECT_EQ(blockingWait(residency.residentOwner()), b);
}

} // namespace
} // namespace vell

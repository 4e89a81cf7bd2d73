#include "VellCore/Calendar/KeychainSecurityCallBoundary.hpp"

#include <atomic>
#include <cstdint>
#include <gtest/gtest.h>
#include <latch>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace vell {
namespace {

TEST(KeychainSecurityCallBoundary, BodiesFromManyThreadsNeverOverlap) {
    constexpr int threadCount = 8;
    constexpr int callsPerThread = 200;
    std::atomic<int> inside{0};
    std::atomic<int> overlaps{0};
    std::atomic<int> calls{0};
    std::latch start(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&] {
            start.arrive_and_wait();
            for (int i = 0; i < callsPerThread; ++i) {
                KeychainSecurityCallBoundary::perform([&] {
                    if (inside.fetch_add(1) != 0) {
                        overlaps.fetch_add(1);
                    }
                    for (int spin = 0; spin < 50; ++spin) {
                        std::this_thread::yield(); // give another thread the chance to enter
                    }
                    inside.fetch_sub(1);
                    calls.fetch_add(1);
                });
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(calls.load(), threadCount * callsPerThread);
}

TEST(KeychainSecurityCallBoundary, ReturnsTheBodysValueUnchanged) {
    const std::int32_t itemNotFound = -25300;
    EXPECT_EQ(KeychainSecurityCallBoundary::perform([&] { return itemNotFound; }), -25300);

    // The body may fill the caller's result slot and hand back a move-only value.
    std::string slot;
    auto owned = KeychainSecurityCallBoundary::perform([&] {
        slot = "credential";
        return std::make_unique<int>(0);
    });
    EXPECT_EQ(slot, "credential");
    EXPECT_NE(owned, nullptr);
}

TEST(KeychainSecurityCallBoundary, AFailingBodyPassesItsErrorAndLeavesTheLockFree) {
    EXPECT_THROW(KeychainSecurityCallBoundary::perform(
                     []() -> int { throw std::runtime_error("store refused"); }),
                 std::runtime_error);
    // Another thread gets in at once, so the lock was released on the way out.
    std::atomic<bool> ran{false};
    std::thread other([&] { KeychainSecurityCallBoundary::perform([&] { ran = true; }); });
    other.join();
    EXPECT_TRUE(ran);
}

} // namespace
} // namespace vell

#include "VellAudio/Capture/CaptureClock.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace vell {
namespace {

TEST(CaptureClock, MapsHostTimeOntoTheOriginDate) {
    const CaptureClock::Origin& origin = CaptureClock::origin();
    for (double offset : {-5.0, 0.0, 0.25, 3600.0}) {
        const Date date = CaptureClock::date(origin.seconds + offset);
        EXPECT_NEAR(date - origin.date, offset, 1e-6) << offset;
    }
}

TEST(CaptureClock, NowAdvancesWithTheHostClock) {
    const double hostBefore = CaptureClock::hostSeconds();
    const Date first = CaptureClock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const Date second = CaptureClock::now();
    const double hostAfter = CaptureClock::hostSeconds();
    EXPECT_GE(second - first, 0.02 - 1e-4);
    EXPECT_LE(second - first, hostAfter - hostBefore + 1e-6);
}

TEST(CaptureClock, ConcurrentFirstUsersShareOneOrigin) {
    std::vector<const CaptureClock::Origin*> seen(8);
    std::vector<std::thread> threads;
    for (auto& slot : seen) {
        threads.emplace_back([&slot] { slot = &CaptureClock::origin(); });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto* origin : seen) {
        EXPECT_EQ(origin, seen.front());
    }
}

} // namespace
} // namespace vell

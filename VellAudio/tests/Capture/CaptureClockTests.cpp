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

// `now` is the date of the host clock read at the call: it lies between the dates of host
// readings taken just before and just after it, so it moves exactly as the host clock does.
TEST(CaptureClock, NowAdvancesWithTheHostClock) {
    Date previous = CaptureClock::date(CaptureClock::hostSeconds());
    for (int i = 0; i < 1000; ++i) {
        const double hostBefore = CaptureClock::hostSeconds();
        const Date now = CaptureClock::now();
        const double hostAfter = CaptureClock::hostSeconds();
        ASSERT_GE(now - CaptureClock::date(hostBefore), -1e-6) << i;
        ASSERT_LE(now - CaptureClock::date(hostAfter), 1e-6) << i;
        ASSERT_GE(now - previous, -1e-6) << i; // never back
        previous = now;
    }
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

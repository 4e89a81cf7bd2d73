#include "VellCore/Diagnostics/MainThreadWatchdog.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace vell {
namespace {

// Runs the watchdog's schedule second by second (in tenths, to order events within a second):
// a tick at every whole second from 1, its check 3 seconds later, and the main thread
// answering each heartbeat as soon as it is not blocked. Returns the times of the reports.
std::vector<double> simulate(const std::vector<std::pair<double, double>>& blocked, double until,
                             double stopAt = 1e9) {
    MainThreadWatchdog watchdog;
    std::vector<double> reports;
    std::vector<std::uint64_t> waiting; // heartbeats posted to the main thread, not yet run
    std::multimap<long, std::uint64_t> checks;
    auto isBlocked = [&](double t) {
        for (auto [from, to] : blocked) {
            if (t >= from && t < to) {
                return true;
            }
        }
        return false;
    };
    for (long step = 0; step <= static_cast<long>(until * 10); ++step) {
        const double t = step / 10.0;
        const bool monitoring = t < stopAt;
        if (!isBlocked(t)) {
            for (std::uint64_t beat : waiting) {
                watchdog.acknowledge(beat);
            }
            waiting.clear();
        }
        auto [first, last] = checks.equal_range(step);
        for (auto it = first; it != last; ++it) {
            if (watchdog.check(it->second, monitoring)) {
                reports.push_back(t);
            }
        }
        if (monitoring && step % 10 == 0 && step > 0) {
            const std::uint64_t beat = watchdog.tick();
            waiting.push_back(beat);
            checks.emplace(step + 30, beat);
        }
    }
    return reports;
}

TEST(MainThreadWatchdog, ReportsEachHangOnce) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> blocked;
        double stopAt;
        std::vector<double> reports;
    };
    const Case cases[] = {
        {"idle", {}, 1e9, {}},
        {"blocked for 2 seconds", {{5.5, 7.5}}, 1e9, {}},
        // Heartbeat 6 (sent at 6 s) is the first unanswered; its check at 9 s reports.
        {"blocked for 10 seconds", {{5.5, 15.5}}, 1e9, {9.0}},
        {"two long blocks", {{5.5, 15.5}, {20.5, 30.5}}, 1e9, {9.0, 24.0}},
        {"stopped during a hang", {{5.5, 15.5}}, 7.0, {}},
    };
    for (const Case& c : cases) {
        const auto reports = simulate(c.blocked, 40, c.stopAt);
        ASSERT_EQ(reports.size(), c.reports.size()) << c.name;
        for (std::size_t i = 0; i < reports.size(); ++i) {
            EXPECT_NEAR(reports[i], c.reports[i], 1e-9) << c.name;
        }
    }
}

TEST(MainThreadWatchdog, AnsweringAnOldBeatWhileBehindIsANewHang) {
    MainThreadWatchdog w;
    const auto one = w.tick();
    const auto two = w.tick();
    EXPECT_TRUE(w.check(one, true));
    EXPECT_FALSE(w.check(two, true));
    w.acknowledge(one);
    EXPECT_FALSE(w.hangReported());
    EXPECT_TRUE(w.check(two, true));
    w.acknowledge(two);
    w.acknowledge(one);
    EXPECT_EQ(w.acknowledgedHeartbeat(), two);
}

} // namespace
} // namespace vell

#include "VellCore/Records/DictationDashboardMetrics.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

// Pinned: Berlin, which moves to summer time on 2025-03-30.
const Calendar berlin = *Calendar::inTimeZone("Europe/Berlin");

Date local(int year, int month, int day, int hour = 0, int minute = 0) {
    // Local midnight through the calendar (not a fixed offset), then the wall time.
    const Date utcNoon = *Date::parseISO8601(std::to_string(year) + "-" + (month < 10 ? "0" : "") +
                                             std::to_string(month) + "-" + (day < 10 ? "0" : "") +
                                             std::to_string(day) + "T12:00:00Z");
    return berlin.startOfDay(utcNoon) + hour * 3600.0 + minute * 60.0;
}

DictationDayStatistics day(Date date, std::int64_t words, double seconds) {
    return DictationDayStatistics{date, words, 1, seconds};
}

std::vector<std::int64_t> bars(const DictationDashboardMetrics& metrics) {
    std::vector<std::int64_t> words;
    for (const auto& bar : metrics.weeklyActivity()) {
        words.push_back(bar.words);
    }
    return words;
}

const Date now = local(2025, 4, 2, 15, 30);

TEST(DictationDashboardMetricsTests, EmptyStatistics) {
    const DictationDashboardMetrics metrics({}, now, berlin);
    EXPECT_EQ(metrics.todayWords(), 0);
    EXPECT_EQ(metrics.averageWPM(), 0);
    EXPECT_EQ(metrics.minutesSpoken(), 0);
    EXPECT_EQ(metrics.weekWords(), 0);
    EXPECT_EQ(bars(metrics), std::vector<std::int64_t>(7, 0));
    for (std::size_t i = 0; i < metrics.weeklyActivity().size(); ++i) {
        EXPECT_EQ(metrics.weeklyActivity()[i].isToday, i == 6);
    }
    EXPECT_EQ(metrics.chartMaximum(), 1);
}

TEST(DictationDashboardMetricsTests, TodaysRateAndMinutes) {
    const struct {
        std::int64_t words;
        double seconds;
        std::int64_t wpm;
        std::int64_t minutes;
    } cases[] = {
        {150, 60, 150, 1}, {150, 0, 0, 0},  {1, 120, 1, 2}, // 0.5 rounds away from zero
        {10, 29, 21, 0},   {10, 30, 20, 1}, {10, 89, 7, 1}, {10, 90, 7, 2},
    };
    for (const auto& c : cases) {
        const DictationDashboardMetrics metrics({{day(local(2025, 4, 2), c.words, c.seconds)}}, now,
                                                berlin);
        EXPECT_EQ(metrics.todayWords(), c.words);
        EXPECT_EQ(metrics.averageWPM(), c.wpm) << c.words << " words in " << c.seconds << " s";
        EXPECT_EQ(metrics.minutesSpoken(), c.minutes) << c.seconds << " s";
    }
}

TEST(DictationDashboardMetricsTests, WeekAcrossTheClockChange) {
    const DictationStatistics statistics{{
        day(local(2025, 3, 25), 1000, 10),   // eight days ago: outside the week
        day(local(2025, 3, 27), 5, 10),      // six days ago: the first bar
        day(local(2025, 3, 30, 14), 12, 10), // mid-day entry on the day of the change
        day(local(2025, 4, 1), 7, 10),
        day(local(2025, 4, 1, 9), 3, 10), // same day again: added together
    }};
    const DictationDashboardMetrics metrics(statistics, now, berlin);
    EXPECT_EQ(bars(metrics), (std::vector<std::int64_t>{5, 0, 0, 12, 0, 10, 0}));
    EXPECT_EQ(metrics.weekWords(), 27);
    EXPECT_EQ(metrics.todayWords(), 0);
    EXPECT_EQ(metrics.chartMaximum(), 12);
    EXPECT_EQ(metrics.weeklyActivity().front().date, local(2025, 3, 27));
    EXPECT_EQ(metrics.weeklyActivity()[3].date, local(2025, 3, 30));
    EXPECT_EQ(metrics.weeklyActivity().back().date, local(2025, 4, 2));
    // Days are 24 hours apart except across the change, which is 23.
    EXPECT_EQ(metrics.weeklyActivity()[4].date - metrics.weeklyActivity()[3].date, 23 * 3600.0);
}

TEST(DictationDashboardMetricsTests, CorruptTotalsDoNotOverflow) {
    const DictationDashboardMetrics metrics({{day(local(2025, 4, 2), INT64_MAX, 1e-300)}}, now,
                                            berlin);
    EXPECT_EQ(metrics.averageWPM(), 0);
    EXPECT_EQ(metrics.todayWords(), INT64_MAX);
}

} // namespace
} // namespace vell

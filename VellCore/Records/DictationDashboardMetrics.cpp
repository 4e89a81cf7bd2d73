#include "VellCore/Records/DictationDashboardMetrics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace vell {
namespace {

struct DayTotals {
    std::int64_t words = 0;
    double seconds = 0;
};

// Half away from zero. A figure that is not finite or does not fit (only from corrupt totals)
// shows as 0 rather than overflowing.
std::int64_t rounded(double value) {
    const double r = std::round(value);
    if (!std::isfinite(r) || r >= 9.2e18 || r <= -9.2e18) {
        return 0;
    }
    return static_cast<std::int64_t>(r);
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
    std::int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<std::int64_t>::max()
                     : std::numeric_limits<std::int64_t>::min();
    }
    return sum;
}

} // namespace

DictationDashboardMetrics::DictationDashboardMetrics(const DictationStatistics& statistics,
                                                     Date now, const Calendar& calendar) {
    std::map<double, DayTotals> byDay;
    for (const auto& entry : statistics.days) {
        DayTotals& totals = byDay[calendar.startOfDay(entry.day).timeIntervalSinceReferenceDate()];
        totals.words = saturatingAdd(totals.words, entry.wordCount);
        totals.seconds += entry.audioDuration;
    }
    const auto totalsOn = [&](Date day) {
        const auto found = byDay.find(calendar.startOfDay(day).timeIntervalSinceReferenceDate());
        return found == byDay.end() ? DayTotals{} : found->second;
    };

    const Date today = calendar.startOfDay(now);
    const DayTotals todayTotals = totalsOn(today);
    todayWords_ = todayTotals.words;
    averageWPM_ = todayTotals.seconds > 0
                      ? rounded(static_cast<double>(todayWords_) / todayTotals.seconds * 60.0)
                      : 0;
    minutesSpoken_ = rounded(todayTotals.seconds / 60.0);

    for (std::int64_t k = 6; k >= 0; --k) {
        const auto date = calendar.addingDays(-k, today);
        if (!date) {
            continue;
        }
        const std::int64_t words = totalsOn(*date).words;
        weeklyActivity_.push_back(DictationDayActivity{*date, words, k == 0});
        weekWords_ = saturatingAdd(weekWords_, words);
    }
}

std::int64_t DictationDashboardMetrics::chartMaximum() const {
    std::int64_t maximum = 1;
    for (const auto& bar : weeklyActivity_) {
        maximum = std::max(maximum, bar.words);
    }
    return maximum;
}

} // namespace vell

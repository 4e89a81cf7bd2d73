#pragma once

// The dictation dashboard's figures (today's words, rate and minutes, the week's words) and
// the seven bars of the weekly chart, computed from the per-day statistics, the current time
// and a calendar whose time zone decides where days begin. A plain value; computing it never
// reads the clock or the settings.

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Records/DictationStatistics.hpp"

#include <cstdint>
#include <vector>

namespace vell {

// One bar of the weekly chart; identified by `date`.
struct DictationDayActivity {
    // The start of the day the bar stands for.
    Date date;
    // Words dictated that day (0 when none).
    std::int64_t words = 0;
    bool isToday = false;

    Date id() const { return date; }
    friend bool operator==(const DictationDayActivity&, const DictationDayActivity&) = default;
};

class DictationDashboardMetrics {
public:
    // Entries of `statistics` that fall on one day of `calendar` are added together (statistics
    // grouped in one time zone and shown in another).
    DictationDashboardMetrics(const DictationStatistics& statistics, Date now,
                              const Calendar& calendar);

    std::int64_t todayWords() const { return todayWords_; }
    // Today's words per minute of dictated audio, rounded half away from zero; 0 without audio.
    std::int64_t averageWPM() const { return averageWPM_; }
    // Today's audio in whole minutes, rounded half away from zero (30 s gives 1).
    std::int64_t minutesSpoken() const { return minutesSpoken_; }
    // Words of the seven days ending today.
    std::int64_t weekWords() const { return weekWords_; }
    // The bars of those seven days, earliest first, today last.
    const std::vector<DictationDayActivity>& weeklyActivity() const { return weeklyActivity_; }
    // The height the chart scales to: the largest bar, but at least 1.
    std::int64_t chartMaximum() const;

private:
    std::int64_t todayWords_ = 0;
    std::int64_t averageWPM_ = 0;
    std::int64_t minutesSpoken_ = 0;
    std::int64_t weekWords_ = 0;
    std::vector<DictationDayActivity> weeklyActivity_;
};

} // namespace vell

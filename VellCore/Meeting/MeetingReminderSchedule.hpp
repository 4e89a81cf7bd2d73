#pragma once

#include "VellCore/Calendar/CalendarEventCache.hpp"

#include <optional>
#include <set>
#include <string>

namespace vell::MeetingReminderSchedule {

// A reminder fires this many seconds before its event's start.
inline constexpr double lead = 60;

struct Reminder {
    CalendarEventSnapshot event;
    Date fireAt;

    friend bool operator==(const Reminder& a, const Reminder& b) {
        return a.event == b.event && a.fireAt == b.fireAt;
    }
};

// The next reminder after `after`: among events starting after it whose key is not excluded,
// the smallest (fireAt, start, key), where fireAt is `lead` seconds before the start but never
// before `after`. The cache's age does not matter here. Pure.
std::optional<Reminder> next(const CalendarEventCache& cache, Date after,
                             const std::set<std::string>& excluding);

} // namespace vell::MeetingReminderSchedule

#pragma once

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace vell {

// One day of the upcoming-meetings list. A plain value, never stored.
struct CalendarDay {
    // The first instant of the day, by the calendar the schedule was built with.
    Date start{};
    // "Today", "Tomorrow" or the formatted date.
    std::string title{};
    // Whether `start` is the first instant of the day holding the current instant.
    bool isToday = false;
    // The day's events, in schedule order.
    std::vector<CalendarEventSnapshot> events{};

    // The identity wherever days are listed.
    Date id() const { return start; }

    // The title of the day starting at `day`: "Today" when it is `today` (the first instant of
    // the current day), "Tomorrow" when it is one calendar day later, else the date by the
    // locale's pattern for the skeleton EEEMMMd ("Wed, Jan 15" in US English). "Today" and
    // "Tomorrow" are fixed English texts; only the date follows the locale.
    static std::string titleFor(Date day, Date today, const Calendar& calendar,
                                const text::Locale& locale);

    friend bool operator==(const CalendarDay& a, const CalendarDay& b);
};

} // namespace vell

template <> struct std::hash<vell::CalendarDay> {
    std::size_t operator()(const vell::CalendarDay& day) const noexcept;
};

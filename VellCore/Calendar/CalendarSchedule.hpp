#pragma once

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Calendar/CalendarDay.hpp"
#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Text/Locale.hpp"

#include <optional>
#include <vector>

namespace vell {

// The upcoming meetings the calendar screens list, by day, with whether the cached events are
// fresh enough to be shown. Pure: built from its arguments only (the caller passes the current
// instant, the user's calendar and locale). The app model republishes a schedule only when it
// is unequal to the one it holds, so equality decides when the screens redraw. No hash.
struct CalendarSchedule {
    // How far past the current instant an event may start and still be listed (fourteen days).
    static constexpr double lookAhead = 1209600;

    // The days holding at least one event to show, ascending by `start`, each once.
    std::vector<CalendarDay> days{};
    // The cache's `syncedAt`, unchanged.
    std::optional<Date> syncedAt{};
    // Whether the cache was fetched recently enough to be shown.
    bool isCurrent = false;

    // `empty()`.
    CalendarSchedule() = default;
    CalendarSchedule(std::vector<CalendarDay> days, std::optional<Date> syncedAt, bool isCurrent)
        : days(std::move(days)), syncedAt(syncedAt), isCurrent(isCurrent) {}

    // The schedule of `cache` at `now`. The cache is current when it was fetched at or before
    // `now` and less than `maximumCacheAge` seconds ago; otherwise there are no days. Listed
    // are the events that have not ended and start within `lookAhead`, by start and then event
    // key (the cache's order for equal ones). An event going on is listed under the day
    // holding `now`, even when it began earlier; a later one under the day it starts.
    CalendarSchedule(const CalendarEventCache& cache, Date now, const Calendar& calendar,
                     const text::Locale& locale, double maximumCacheAge);

    // No days, no `syncedAt`, not current.
    static CalendarSchedule empty() { return {}; }

    // The events of every day, in order.
    std::vector<CalendarEventSnapshot> events() const;

    friend bool operator==(const CalendarSchedule& a, const CalendarSchedule& b);
};

} // namespace vell

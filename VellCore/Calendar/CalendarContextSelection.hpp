#pragma once

#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Foundation/Date.hpp"

#include <optional>

namespace vell {

// Chooses, from the cached events, the one event going on now or coming next: the event that
// gives a recording its calendar context. Pure: it reads only its arguments (the caller passes
// the current instant), never fails and never waits.
struct CalendarContextSelection {
    CalendarContextSelection() = delete;

    // How far past `now` an event may start and still be chosen (one day).
    static constexpr double lookAhead = 86400;
    // The age up to which cached events are trusted; what callers pass to `event`.
    static constexpr double maximumCacheAge = 900;

    // Nothing unless the cache was fetched at most `maximumCacheAge` ago (strictly less, and
    // not in the future). Among events that have not ended and start before now + lookAhead:
    // the event going on that started last (ties: the greatest event key), else the next one
    // to start (ties: the smallest event key). Equal candidates keep the cache's order.
    static std::optional<CalendarEventSnapshot> event(const CalendarEventCache& from, Date now,
                                                      double maximumCacheAge);
};

} // namespace vell

#pragma once

#include "VellCore/Calendar/CalendarEventCache.hpp"

#include <optional>

namespace vell::CallCalendarMatch {

// A call that begins up to this many seconds before an event's start belongs to it.
inline constexpr double earlyJoin = 300;

// The cached event a call observed at `at` belongs to: an event in progress (the latest begun;
// among equal starts the greatest key) before one starting within `earlyJoin` seconds (the
// earliest; among equal starts the smallest key). Nothing when the cache was never synchronised,
// was synchronised after `at`, or is `maximumCacheAge` seconds old or older. Pure.
std::optional<CalendarEventSnapshot> event(const CalendarEventCache& cache, Date at,
                                           double maximumCacheAge);

} // namespace vell::CallCalendarMatch

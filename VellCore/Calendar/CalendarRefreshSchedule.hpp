#pragma once

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Foundation/Date.hpp"

#include <array>
#include <cstdint>
#include <optional>

namespace vell {

// Why a fetch of the calendar events is being considered. Where a trigger is optional, its
// absence means a timer-driven check.
enum class CalendarRefreshTrigger {
    launch,     // the app model starts
    connect,    // an account has just been connected
    activation, // the application becomes active
    wake,       // the computer wakes from sleep
    retry,      // the user asks to try again
};

// When the calendar refresh loop fetches the account's events again: a fixed interval after a
// success, a growing back-off after failures; and when the shown schedule changes by itself.
// A small value owned by the refresh loop, which serialises its own changes. Nothing here
// reads the clock: the current instant is always an argument. Equality, no hash.
struct CalendarRefreshSchedule {
    // The time from one successful fetch to the next, and the back-off after four or more
    // failures.
    static constexpr double interval = 300;
    // The back-off after the first, second and third failure in a row.
    static constexpr std::array<double, 3> retryDelays{15, 60, 180};
    // How old the last successful fetch must be before becoming active fetches again.
    static constexpr double activationMinimumAge = 60;
    // The leeway a timer waiting for the next fetch may take.
    static constexpr double fetchTolerance = 30;

    // Fetch attempts that have failed since the last success.
    std::int64_t consecutiveFailures = 0;
    // The instant given to the last `recordSuccess` or `recordFailure`.
    std::optional<Date> lastAttemptAt{};

    void recordSuccess(Date at);
    void recordFailure(Date at);

    // The instant of the next fetch, which may lie before `now` (the fetch is overdue): after
    // failures the last attempt plus the back-off; else `lastSyncedAt` plus `interval`; `now`
    // when never fetched or when `lastSyncedAt` lies after `now`.
    Date nextFetch(std::optional<Date> lastSyncedAt, Date now) const;

    // Whether to fetch now. Launch, connect, wake and retry always fetch; activation when the
    // events are `activationMinimumAge` old or more (or dated in the future, or never fetched)
    // or after failures; a timer check (no trigger) once `nextFetch` has come.
    bool fetches(std::optional<CalendarRefreshTrigger> trigger, std::optional<Date> lastSyncedAt,
                 Date now) const;

    // The next instant after `now` at which the schedule built from `cache` changes without a
    // fetch: the cache going stale, the day turning, or an event's join window opening, start
    // or end. Nothing for a cache never fetched, or when no such instant lies ahead.
    static std::optional<Date> nextBoundary(const CalendarEventCache& cache, Date now,
                                            const Calendar& calendar, double maximumCacheAge);

    friend bool operator==(const CalendarRefreshSchedule&,
                           const CalendarRefreshSchedule&) = default;
};

} // namespace vell

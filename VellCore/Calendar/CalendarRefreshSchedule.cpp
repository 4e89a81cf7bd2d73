#include "VellCore/Calendar/CalendarRefreshSchedule.hpp"

#include "VellCore/Calendar/CalendarEventSnapshot.hpp"

#include <limits>

namespace vell {

void CalendarRefreshSchedule::recordSuccess(Date at) {
    consecutiveFailures = 0;
    lastAttemptAt = at;
}

void CalendarRefreshSchedule::recordFailure(Date at) {
    if (consecutiveFailures < std::numeric_limits<std::int64_t>::max()) {
        ++consecutiveFailures;
    }
    lastAttemptAt = at;
}

Date CalendarRefreshSchedule::nextFetch(std::optional<Date> lastSyncedAt, Date now) const {
    if (consecutiveFailures > 0 && lastAttemptAt) {
        const double backOff = consecutiveFailures <= static_cast<std::int64_t>(retryDelays.size())
                                   ? retryDelays[static_cast<std::size_t>(consecutiveFailures - 1)]
                                   : interval;
        return *lastAttemptAt + backOff;
    }
    if (lastSyncedAt && *lastSyncedAt <= now) {
        return *lastSyncedAt + interval;
    }
    return now;
}

bool CalendarRefreshSchedule::fetches(std::optional<CalendarRefreshTrigger> trigger,
                                      std::optional<Date> lastSyncedAt, Date now) const {
    if (!trigger) {
        return now >= nextFetch(lastSyncedAt, now);
    }
    switch (*trigger) {
    case CalendarRefreshTrigger::launch:
    case CalendarRefreshTrigger::connect:
    case CalendarRefreshTrigger::wake:
    case CalendarRefreshTrigger::retry:
        return true;
    case CalendarRefreshTrigger::activation:
        if (!lastSyncedAt) {
            return true;
        }
        {
            const double age = now - *lastSyncedAt;
            return age < 0 || age >= activationMinimumAge || consecutiveFailures > 0;
        }
    }
    return true;
}

std::optional<Date> CalendarRefreshSchedule::nextBoundary(const CalendarEventCache& cache, Date now,
                                                          const Calendar& calendar,
                                                          double maximumCacheAge) {
    if (!cache.syncedAt) {
        return std::nullopt;
    }
    std::optional<Date> earliest;
    const auto consider = [&](Date candidate) {
        if (candidate > now && (!earliest || candidate < *earliest)) {
            earliest = candidate;
        }
    };
    consider(*cache.syncedAt + maximumCacheAge);
    if (const auto nextDay = calendar.addingDays(1, calendar.startOfDay(now))) {
        consider(*nextDay);
    }
    for (const auto& event : cache.events) {
        consider(event.startAt - CalendarEventSnapshot::joinLead);
        consider(event.startAt);
        consider(event.endAt);
    }
    return earliest;
}

} // namespace vell

#include "VellCore/Meeting/CallCalendarMatch.hpp"

#include <string>
#include <utility>

namespace vell::CallCalendarMatch {

std::optional<CalendarEventSnapshot> event(const CalendarEventCache& cache, Date at,
                                           double maximumCacheAge) {
    if (!cache.syncedAt) {
        return std::nullopt;
    }
    const double age = at - *cache.syncedAt;
    if (!(age >= 0 && age < maximumCacheAge)) {
        return std::nullopt;
    }
    const CalendarEventSnapshot* latestStarted = nullptr;
    std::string latestStartedKey;
    const CalendarEventSnapshot* earliestUpcoming = nullptr;
    std::string earliestUpcomingKey;
    for (const auto& candidate : cache.events) {
        if (!(candidate.startAt - earlyJoin <= at && candidate.endAt > at)) {
            continue;
        }
        std::string key = candidate.eventKey();
        if (candidate.startAt <= at) {
            // Strictly greater, so the first of equal events in cache order stays.
            if (!latestStarted || std::pair(candidate.startAt, key) >
                                      std::pair(latestStarted->startAt, latestStartedKey)) {
                latestStarted = &candidate;
                latestStartedKey = std::move(key);
            }
        } else if (!earliestUpcoming ||
                   std::pair(candidate.startAt, key) <
                       std::pair(earliestUpcoming->startAt, earliestUpcomingKey)) {
            earliestUpcoming = &candidate;
            earliestUpcomingKey = std::move(key);
        }
    }
    if (latestStarted) {
        return *latestStarted;
    }
    if (earliestUpcoming) {
        return *earliestUpcoming;
    }
    return std::nullopt;
}

} // namespace vell::CallCalendarMatch

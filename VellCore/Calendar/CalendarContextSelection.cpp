#include "VellCore/Calendar/CalendarContextSelection.hpp"

#include "VellCore/Text/Normalization.hpp"

#include <compare>
#include <string>

namespace vell {

namespace {

struct Candidate {
    const CalendarEventSnapshot* event = nullptr;
    std::string key;
};

// Orders by start, then by event key as text (scalar values after canonical normalisation).
std::partial_ordering compareStartAndKey(const CalendarEventSnapshot& a, const std::string& aKey,
                                         const Candidate& b) {
    if (const auto byStart = a.startAt <=> b.event->startAt; byStart != 0) {
        return byStart;
    }
    return text::canonicalCompare(aKey, b.key);
}

} // namespace

std::optional<CalendarEventSnapshot>
CalendarContextSelection::event(const CalendarEventCache& from, Date now, double maximumCacheAge) {
    if (!from.syncedAt) {
        return std::nullopt;
    }
    const double age = now - *from.syncedAt;
    if (!(age >= 0 && age < maximumCacheAge)) {
        return std::nullopt;
    }
    const Date horizon = now + lookAhead;

    // Both choices keep the first of equal candidates, as a stable sort would.
    Candidate goingOn;  // greatest (start, key) among events that have started
    Candidate upcoming; // smallest (start, key) among events still to start
    for (const auto& event : from.events) {
        if (!(event.startAt < horizon && event.endAt > now)) {
            continue;
        }
        std::string key = event.eventKey();
        if (event.startAt <= now) {
            if (!goingOn.event || compareStartAndKey(event, key, goingOn) > 0) {
                goingOn = {&event, std::move(key)};
            }
        } else if (!goingOn.event) {
            if (!upcoming.event || compareStartAndKey(event, key, upcoming) < 0) {
                upcoming = {&event, std::move(key)};
            }
        }
    }
    if (goingOn.event) {
        return *goingOn.event;
    }
    if (upcoming.event) {
        return *upcoming.event;
    }
    return std::nullopt;
}

} // namespace vell

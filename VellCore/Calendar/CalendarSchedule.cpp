#include "VellCore/Calendar/CalendarSchedule.hpp"

#include "VellCore/Text/Normalization.hpp"

#include <algorithm>
#include <string>

namespace vell {

namespace {

struct Listed {
    const CalendarEventSnapshot* event;
    std::string key;
};

// The events to list, by start and then key; equal ones keep the cache's order.
std::vector<Listed> listedEvents(const CalendarEventCache& cache, Date now) {
    const Date horizon = now + CalendarSchedule::lookAhead;
    std::vector<Listed> listed;
    for (const auto& event : cache.events) {
        if (event.endAt > now && event.startAt < horizon) {
            listed.push_back({&event, event.eventKey()});
        }
    }
    std::stable_sort(listed.begin(), listed.end(), [](const Listed& a, const Listed& b) {
        if (a.event->startAt != b.event->startAt) {
            return a.event->startAt < b.event->startAt;
        }
        return text::canonicalLess(a.key, b.key);
    });
    return listed;
}

} // namespace

CalendarSchedule::CalendarSchedule(const CalendarEventCache& cache, Date now,
                                   const Calendar& calendar, const text::Locale& locale,
                                   double maximumCacheAge)
    : syncedAt(cache.syncedAt) {
    if (!cache.syncedAt) {
        return;
    }
    const double age = now - *cache.syncedAt;
    isCurrent = age >= 0 && age < maximumCacheAge;
    if (!isCurrent) {
        return;
    }
    const Date today = calendar.startOfDay(now);
    for (const auto& [event, key] : listedEvents(cache, now)) {
        // An event already going on belongs to today, whenever it began.
        const Date anchor = now >= event->startAt ? now : event->startAt;
        const Date dayStart = calendar.startOfDay(anchor);
        if (days.empty() || days.back().start != dayStart) {
            days.push_back(
                CalendarDay{.start = dayStart,
                            .title = CalendarDay::titleFor(dayStart, today, calendar, locale),
                            .isToday = dayStart == today,
                            .events = {}});
        }
        days.back().events.push_back(*event);
    }
}

std::vector<CalendarEventSnapshot> CalendarSchedule::events() const {
    std::vector<CalendarEventSnapshot> all;
    for (const auto& day : days) {
        all.insert(all.end(), day.events.begin(), day.events.end());
    }
    return all;
}

bool operator==(const CalendarSchedule& a, const CalendarSchedule& b) {
    return a.days == b.days && a.syncedAt == b.syncedAt && a.isCurrent == b.isCurrent;
}

} // namespace vell

#include "VellCore/Meeting/MeetingReminderSchedule.hpp"

#include <algorithm>
#include <tuple>

namespace vell::MeetingReminderSchedule {

std::optional<Reminder> next(const CalendarEventCache& cache, Date after,
                             const std::set<std::string>& excluding) {
    const CalendarEventSnapshot* best = nullptr;
    Date bestFireAt;
    std::string bestKey;
    for (const auto& candidate : cache.events) {
        if (!(candidate.startAt > after)) {
            continue;
        }
        std::string key = candidate.eventKey();
        if (excluding.contains(key)) {
            continue;
        }
        const Date fireAt = std::max(candidate.startAt - lead, after);
        if (!best || std::tie(fireAt, candidate.startAt, key) <
                         std::tie(bestFireAt, best->startAt, bestKey)) {
            best = &candidate;
            bestFireAt = fireAt;
            bestKey = std::move(key);
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return Reminder{.event = *best, .fireAt = bestFireAt};
}

} // namespace vell::MeetingReminderSchedule

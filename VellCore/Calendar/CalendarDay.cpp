#include "VellCore/Calendar/CalendarDay.hpp"

#include "VellCore/Calendar/CalendarHashing.hpp"

namespace vell {

std::string CalendarDay::titleFor(Date day, Date today, const Calendar& calendar,
                                  const text::Locale& locale) {
    if (day == today) {
        return "Today";
    }
    if (const auto tomorrow = calendar.addingDays(1, today); tomorrow && day == *tomorrow) {
        return "Tomorrow";
    }
    return calendar.format(day, "EEEMMMd", locale);
}

bool operator==(const CalendarDay& a, const CalendarDay& b) {
    return a.start == b.start && text::canonicallyEqual(a.title, b.title) &&
           a.isToday == b.isToday && a.events == b.events;
}

} // namespace vell

std::size_t std::hash<vell::CalendarDay>::operator()(const vell::CalendarDay& day) const noexcept {
    using namespace vell::calendar_detail;
    std::size_t seed = 0;
    combine(seed, std::hash<vell::Date>{}(day.start));
    combineText(seed, day.title);
    combine(seed, day.isToday ? 1u : 0u);
    combine(seed, day.events.size());
    for (const auto& event : day.events) {
        combine(seed, std::hash<vell::CalendarEventSnapshot>{}(event));
    }
    return seed;
}

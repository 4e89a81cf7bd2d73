#include "VellCore/Calendar/CalendarDay.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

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
    return vell::hashValues(day.start, day.title, day.isToday, day.events);
}

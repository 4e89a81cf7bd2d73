#include "VellCore/Calendar/CalendarEventCache.hpp"

#include "VellCore/Calendar/CalendarHashing.hpp"

namespace vell {

bool operator==(const CalendarEventCache& a, const CalendarEventCache& b) {
    return calendar_detail::textEqual(a.accountID, b.accountID) && a.syncedAt == b.syncedAt &&
           a.events == b.events;
}

} // namespace vell

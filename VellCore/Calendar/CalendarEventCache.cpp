#include "VellCore/Calendar/CalendarEventCache.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

namespace vell {

bool operator==(const CalendarEventCache& a, const CalendarEventCache& b) {
    return equalValues(a.accountID, b.accountID) && a.syncedAt == b.syncedAt &&
           a.events == b.events;
}

} // namespace vell

#pragma once

// Where the calendar client keeps the events it fetched. Conformer: an actor (the database
// store). Every operation is async, runs on the conformer's executor and may fail with the
// conformer's own error.

#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <string>
#include <vector>

namespace vell {

class CalendarEventStoring : public virtual Actor {
public:
    virtual Task<CalendarEventCache> calendarEventCache() = 0;
    // Replaces the stored events with `events` of the account `accountID`, fetched at
    // `syncedAt`.
    virtual Task<void> replaceCalendarEvents(std::vector<CalendarEventSnapshot> events,
                                             std::string accountID, Date syncedAt) = 0;
    // Removes the stored events.
    virtual Task<void> clearCalendarEvents() = 0;
};

} // namespace vell

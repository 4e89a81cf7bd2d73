#pragma once

// The calendar account and its cached events, as the app model reaches them. Conformer: an
// actor (the calendar coordinator); every operation is async and runs on its executor.

#include "VellCore/Calendar/CalendarConnectionState.hpp"
#include "VellCore/Calendar/CalendarEventCache.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Protocols/Actor.hpp"

namespace vell {

class CalendarContextProviding : public virtual Actor {
public:
    // The current state of the calendar account. Cannot fail.
    virtual Task<CalendarConnectionState> connectionState() = 0;
    // The events kept from the last fetch. Cannot fail.
    virtual Task<CalendarEventCache> cachedEvents() = 0;
    // Connects the account and returns the events fetched after connecting. Can fail.
    virtual Task<CalendarEventCache> connect() = 0;
    // Disconnects the account. Cannot fail.
    virtual Task<void> disconnect() = 0;
    // Fetches anew around `now` and returns the cache afterwards. Can fail.
    virtual Task<CalendarEventCache> refresh(Date now) = 0;
};

} // namespace vell

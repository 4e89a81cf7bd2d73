#pragma once

// Records the store's tests build again and again, and the message of a refused command write.

#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandError.hpp"

#include <string>
#include <utility>

namespace vell::storage::testing {

inline CommandDefinition command(std::string name, std::string script = "return 1") {
    CommandDefinition definition;
    definition.id = UUID::random();
    definition.revision = UUID::random();
    definition.name = std::move(name);
    definition.description = "does it";
    definition.script = std::move(script);
    definition.updatedAt = Date(7);
    return definition;
}

// The message of the CommandError `work` throws; empty when it throws none.
template <class Work> std::string commandErrorOf(Work&& work) {
    try {
        work();
    } catch (const CommandError& error) {
        return error.message();
    }
    return {};
}

// A half-hour event on the primary calendar of `account`, starting at `start`.
inline CalendarEventSnapshot cachedEvent(std::string account, std::string id, double start) {
    CalendarEventSnapshot snapshot;
    snapshot.accountID = std::move(account);
    snapshot.calendarID = "primary";
    snapshot.eventID = std::move(id);
    snapshot.title = "Event " + snapshot.eventID;
    snapshot.startAt = Date(start);
    snapshot.endAt = Date(start + 1800);
    return snapshot;
}

} // namespace vell::storage::testing

#pragma once

#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Foundation/Date.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

// The stored events of the connected account, as the store hands them back. No JSON form (the
// store assembles it) and no hash.
struct CalendarEventCache {
    // The account whose events are stored; absent when nothing is stored.
    std::optional<std::string> accountID{};
    // When the events were last fetched successfully; absent when never.
    std::optional<Date> syncedAt{};
    // The stored events, ascending by start as the store returns them.
    std::vector<CalendarEventSnapshot> events{};

    friend bool operator==(const CalendarEventCache& a, const CalendarEventCache& b);
};

} // namespace vell

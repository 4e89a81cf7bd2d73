#pragma once

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

// An attendee's answer to an invitation, spelled as the calendar provider spells it.
enum class CalendarResponse { accepted, declined, tentative, needsAction };

template <> struct RawValues<CalendarResponse> {
    static constexpr std::pair<CalendarResponse, std::string_view> table[] = {
        {CalendarResponse::accepted, "accepted"},
        {CalendarResponse::declined, "declined"},
        {CalendarResponse::tentative, "tentative"},
        {CalendarResponse::needsAction, "needsAction"}};
};

// The fixed English title shown beside an attendee: "Accepted", "Declined", "Maybe",
// "No response". Not localised.
std::string_view title(CalendarResponse response);

} // namespace vell

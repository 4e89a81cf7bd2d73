#pragma once

#include <optional>
#include <string_view>

namespace vell {

// An attendee's answer to an invitation, spelled as the calendar provider spells it.
enum class CalendarResponse { accepted, declined, tentative, needsAction };

// "accepted", "declined", "tentative", "needsAction".
std::string_view rawValue(CalendarResponse response);
template <class E> std::optional<E> fromRawValue(std::string_view text);
// Exactly one of the four raw values (case-sensitive); any other text gives nothing.
template <> std::optional<CalendarResponse> fromRawValue<CalendarResponse>(std::string_view text);
// The fixed English title shown beside an attendee: "Accepted", "Declined", "Maybe",
// "No response". Not localised.
std::string_view title(CalendarResponse response);

} // namespace vell

#pragma once

#include "VellCore/Calendar/CalendarResponse.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// An organiser or an attendee of a calendar event, as the calendar provider reports them.
// A plain value. JSON: {"email": ..., "name"?: ..., "responseStatus"?: ...}.
struct CalendarPerson {
    // The display name as the provider gives it.
    std::optional<std::string> name{};
    // The e-mail address.
    std::string email{};
    // The answer to the invitation as the provider spells it (free text).
    std::optional<std::string> responseStatus{};

    // The name without surrounding white space and line breaks, or `email` when that leaves
    // nothing.
    std::string displayName() const;
    // The first word of the name, else the part of `email` before its first "@" (empty pieces
    // skipped), else `email` unchanged.
    std::string shortName() const;
    // `responseStatus` read exactly as one of the provider's four answers; nothing otherwise.
    std::optional<CalendarResponse> response() const;

    // Texts compare by canonical equivalence.
    friend bool operator==(const CalendarPerson& a, const CalendarPerson& b);
};

void encode(JSONEncoder& encoder, const CalendarPerson& value);
void decode(const JSONDecoder& decoder, CalendarPerson& value);

} // namespace vell

template <> struct std::hash<vell::CalendarPerson> {
    std::size_t operator()(const vell::CalendarPerson& person) const noexcept;
};

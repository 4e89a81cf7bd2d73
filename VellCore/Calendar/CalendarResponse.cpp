#include "VellCore/Calendar/CalendarResponse.hpp"

#include <string_view>

namespace vell {

namespace {

struct ResponseNames {
    CalendarResponse response;
    std::string_view rawValue;
    std::string_view title;
};

constexpr ResponseNames responseNames[] = {
    {CalendarResponse::accepted, "accepted", "Accepted"},
    {CalendarResponse::declined, "declined", "Declined"},
    {CalendarResponse::tentative, "tentative", "Maybe"},
    {CalendarResponse::needsAction, "needsAction", "No response"},
};

const ResponseNames& names(CalendarResponse response) {
    for (const auto& entry : responseNames) {
        if (entry.response == response) {
            return entry;
        }
    }
    return responseNames[0]; // unreachable: every case is in the table
}

} // namespace

std::string_view rawValue(CalendarResponse response) {
    return names(response).rawValue;
}

template <> std::optional<CalendarResponse> fromRawValue<CalendarResponse>(std::string_view text) {
    for (const auto& entry : responseNames) {
        if (entry.rawValue == text) {
            return entry.response;
        }
    }
    return std::nullopt;
}

std::string_view title(CalendarResponse response) {
    return names(response).title;
}

} // namespace vell

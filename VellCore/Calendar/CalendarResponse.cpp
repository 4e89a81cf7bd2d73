#include "VellCore/Calendar/CalendarResponse.hpp"

namespace vell {

std::string_view title(CalendarResponse response) {
    switch (response) {
    case CalendarResponse::accepted:
        return "Accepted";
    case CalendarResponse::declined:
        return "Declined";
    case CalendarResponse::tentative:
        return "Maybe";
    case CalendarResponse::needsAction:
        return "No response";
    }
    return {};
}

} // namespace vell

#include "VellCore/Calendar/CalendarPerson.hpp"

#include "VellCore/Calendar/CalendarHashing.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

bool operator==(const CalendarPerson& a, const CalendarPerson& b) {
    return calendar_detail::textEqual(a.name, b.name) && text::canonicallyEqual(a.email, b.email) &&
           calendar_detail::textEqual(a.responseStatus, b.responseStatus);
}

void encode(JSONEncoder& e, const CalendarPerson& v) {
    e.field("name", v.name);
    e.field("email", v.email);
    e.field("responseStatus", v.responseStatus);
}

void decode(const JSONDecoder& d, CalendarPerson& v) {
    d.field("name", v.name);
    d.field("email", v.email);
    d.field("responseStatus", v.responseStatus);
}

} // namespace vell

std::size_t std::hash<vell::CalendarPerson>::operator()(
    const vell::CalendarPerson& person) const noexcept {
    using namespace vell::calendar_detail;
    std::size_t seed = 0;
    combineOptionalText(seed, person.name);
    combineText(seed, person.email);
    combineOptionalText(seed, person.responseStatus);
    return seed;
}

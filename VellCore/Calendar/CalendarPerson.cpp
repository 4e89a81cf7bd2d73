#include "VellCore/Calendar/CalendarPerson.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {

namespace {

std::string_view trimmedName(const std::optional<std::string>& name) {
    return name ? text::trimmingWhitespacesAndNewlines(*name) : std::string_view();
}

} // namespace

std::string CalendarPerson::displayName() const {
    const std::string_view trimmed = trimmedName(name);
    return trimmed.empty() ? email : std::string(trimmed);
}

std::string CalendarPerson::shortName() const {
    const auto words = text::splitWords(trimmedName(name));
    if (!words.empty()) {
        return std::string(words.front());
    }
    std::string_view rest = email;
    while (!rest.empty()) {
        const auto at = rest.find('@');
        const std::string_view piece = rest.substr(0, at);
        if (!piece.empty()) {
            return std::string(piece);
        }
        if (at == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(at + 1);
    }
    return email;
}

std::optional<CalendarResponse> CalendarPerson::response() const {
    if (!responseStatus) {
        return std::nullopt;
    }
    return fromRawValue<CalendarResponse>(*responseStatus);
}

bool operator==(const CalendarPerson& a, const CalendarPerson& b) {
    return equalValues(a.name, b.name) && equalValues(a.email, b.email) &&
           equalValues(a.responseStatus, b.responseStatus);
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

std::size_t
std::hash<vell::CalendarPerson>::operator()(const vell::CalendarPerson& person) const noexcept {
    return vell::hashValues(person.name, person.email, person.responseStatus);
}

#include "VellPlatform/testing/Accessibility/FakeAccessibility.hpp"

#include "VellCore/Text/UTF8.hpp"

namespace vell::platform::testing {

std::optional<std::string> FakeAccessibility::stringForRange(const AccessibleElement& e,
                                                             TextRange range) {
    events.push_back("stringForRange " + e.identity + " " + std::to_string(range.location) + " " +
                     std::to_string(range.length));
    const Element* element = find(e);
    if (!element || !element->value || range.location < 0 || range.length < 0) {
        return std::nullopt;
    }
    const auto start = text::utf8Offset(*element->value, static_cast<std::size_t>(range.location));
    const auto end =
        text::utf8Offset(*element->value, static_cast<std::size_t>(range.location + range.length));
    if (!start || !end) {
        return std::nullopt;
    }
    return element->value->substr(*start, *end - *start);
}

} // namespace vell::platform::testing

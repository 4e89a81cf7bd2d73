#include "VellScreenContext/Records/ScreenContextRecords.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

#include <array>
#include <utility>

namespace vell {

namespace {

using Stop = AccessibilityWalkStatistics::Stop;

constexpr std::array<std::pair<Stop, std::string_view>, 6> stopNames = {{
    {Stop::completed, "completed"},
    {Stop::cancelled, "cancelled"},
    {Stop::elementLimit, "elementLimit"},
    {Stop::deadline, "deadline"},
    {Stop::noWindow, "noWindow"},
    {Stop::notPermitted, "notPermitted"},
}};

} // namespace

std::optional<ScreenTextSource> screenTextSource(std::int64_t rawValue) {
    if (rawValue < 0 || rawValue > 3) {
        return std::nullopt;
    }
    return static_cast<ScreenTextSource>(rawValue);
}

ScreenContextResult ScreenContextResult::empty(ScreenContextState state) {
    ScreenContextResult result;
    result.state = state;
    return result;
}

std::string_view rawValue(Stop stop) {
    for (const auto& [value, name] : stopNames) {
        if (value == stop) {
            return name;
        }
    }
    return "completed";
}

std::optional<Stop> walkStop(std::string_view raw) {
    for (const auto& [value, name] : stopNames) {
        if (name == raw) {
            return value;
        }
    }
    return std::nullopt;
}

} // namespace vell

std::size_t std::hash<vell::ScreenContextTarget>::operator()(
    const vell::ScreenContextTarget& t) const noexcept {
    return vell::hashValues(t.processIdentifier, t.windowID, t.frame.x, t.frame.y, t.frame.width,
                            t.frame.height, t.bundleIdentifier.has_value(),
                            t.bundleIdentifier.value_or(std::string()));
}

std::size_t std::hash<vell::ScreenTextObservation>::operator()(
    const vell::ScreenTextObservation& o) const noexcept {
    return vell::hashValues(o.text, static_cast<double>(o.confidence), o.region.x, o.region.y,
                            o.region.width, o.region.height, static_cast<std::int64_t>(o.source),
                            o.role.has_value(), o.role.value_or(std::string()));
}

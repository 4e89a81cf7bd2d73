#pragma once

// How exact the times of a meeting transcript are; computed from its sources, never stored.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingTimingStatus { complete, approximate, refining, incomplete };

// The raw value is the case name.
std::string_view rawValue(MeetingTimingStatus value) noexcept;
std::optional<MeetingTimingStatus> meetingTimingStatusFromRawValue(std::string_view text) noexcept;

void encode(JSONEncoder& encoder, MeetingTimingStatus value);
void decode(const JSONDecoder& decoder, MeetingTimingStatus& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTimingStatus> {
    std::size_t operator()(vell::MeetingTimingStatus value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

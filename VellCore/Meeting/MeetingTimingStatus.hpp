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
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingTimingStatus> fromRawValue<MeetingTimingStatus>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingTimingStatus value);
void decode(const JSONDecoder& decoder, MeetingTimingStatus& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTimingStatus> {
    std::size_t operator()(vell::MeetingTimingStatus value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

#pragma once

// The state of the word alignment of one live segment.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingAlignmentStatus {
    pending,
    complete,
    unsupported,
    unavailable,
    failed,
    interrupted
};

// The raw value is the case name.
std::string_view rawValue(MeetingAlignmentStatus value) noexcept;
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingAlignmentStatus> fromRawValue<MeetingAlignmentStatus>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingAlignmentStatus value);
void decode(const JSONDecoder& decoder, MeetingAlignmentStatus& value);

} // namespace vell

template <> struct std::hash<vell::MeetingAlignmentStatus> {
    std::size_t operator()(vell::MeetingAlignmentStatus value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

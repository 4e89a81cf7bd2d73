#pragma once

// How far speaker identification of a meeting has come.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingSpeakerStatus {
    off,
    listening,
    pending,
    identifying,
    complete,
    interrupted,
    failed
};

// The raw value is the case name.
std::string_view rawValue(MeetingSpeakerStatus value) noexcept;
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingSpeakerStatus> fromRawValue<MeetingSpeakerStatus>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingSpeakerStatus value);
void decode(const JSONDecoder& decoder, MeetingSpeakerStatus& value);

} // namespace vell

template <> struct std::hash<vell::MeetingSpeakerStatus> {
    std::size_t operator()(vell::MeetingSpeakerStatus value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

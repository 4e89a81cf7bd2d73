#pragma once

// How far transcription of a meeting has come.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingTranscriptionStatus { live, finishing, complete, incomplete };

// The raw value is the case name.
std::string_view rawValue(MeetingTranscriptionStatus value) noexcept;
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingTranscriptionStatus>
fromRawValue<MeetingTranscriptionStatus>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingTranscriptionStatus value);
void decode(const JSONDecoder& decoder, MeetingTranscriptionStatus& value);

} // namespace vell

template <> struct std::hash<vell::MeetingTranscriptionStatus> {
    std::size_t operator()(vell::MeetingTranscriptionStatus value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

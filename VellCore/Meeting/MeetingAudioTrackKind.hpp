#pragma once

// The two audio tracks of a meeting: the system audio output and the microphone. Tracks are
// ordered by comparing their raw texts ("microphone" before "system").

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class MeetingAudioTrackKind { system, microphone };

// The raw value is the case name.
std::string_view rawValue(MeetingAudioTrackKind value) noexcept;
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<MeetingAudioTrackKind> fromRawValue<MeetingAudioTrackKind>(std::string_view text);

void encode(JSONEncoder& encoder, MeetingAudioTrackKind value);
void decode(const JSONDecoder& decoder, MeetingAudioTrackKind& value);

} // namespace vell

template <> struct std::hash<vell::MeetingAudioTrackKind> {
    std::size_t operator()(vell::MeetingAudioTrackKind value) const noexcept {
        return std::hash<std::string_view>{}(vell::rawValue(value));
    }
};

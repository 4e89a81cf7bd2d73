#pragma once

// The two audio tracks of a meeting: the system audio output and the microphone. Tracks are
// ordered by comparing their raw texts ("microphone" before "system").

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <string_view>
#include <utility>

namespace vell {

enum class MeetingAudioTrackKind { system, microphone };

// The raw value is the case name.
template <> struct RawValues<MeetingAudioTrackKind> {
    static constexpr std::pair<MeetingAudioTrackKind, std::string_view> table[] = {
        {MeetingAudioTrackKind::system, "system"},
        {MeetingAudioTrackKind::microphone, "microphone"}};
};

// The speaker a track's text is shown under until speakers are told apart.
constexpr std::string_view provisionalSpeaker(MeetingAudioTrackKind track) {
    return track == MeetingAudioTrackKind::system ? "Remote audio" : "You";
}

} // namespace vell

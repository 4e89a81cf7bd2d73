#pragma once

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"

#include <cstddef>
#include <functional>

namespace vell {

// A span of one track's timeline that live transcription already accounted for, so repair and
// re-transcription skip the audio inside it. The two dates are not ordered by the record: a span
// ending before it starts is kept, coded and compared as it is.
struct MeetingAudioCoverage {
    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    // Wall-clock instant where the span begins.
    Date startedAt{};
    // Wall-clock instant where it ends.
    Date endedAt{};

    friend bool operator==(const MeetingAudioCoverage&, const MeetingAudioCoverage&) = default;
};

// {"track": "system", "startedAt": <seconds since 2001>, "endedAt": ...}; all three required.
void encode(JSONEncoder& encoder, const MeetingAudioCoverage& coverage);
void decode(const JSONDecoder& decoder, MeetingAudioCoverage& coverage);

} // namespace vell

template <> struct std::hash<vell::MeetingAudioCoverage> {
    std::size_t operator()(const vell::MeetingAudioCoverage& coverage) const noexcept;
};

#pragma once

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

// One message of the live speaker stream beside a meeting capture: the complete speaker
// evidence of the session so far (a consumer replaces what it held, it is not a delta), how far
// it is final, and the state of speaker identification. Every time in it counts seconds from
// `sourceStartedAt`. Handed from the stream to its consumer in memory only.
struct MeetingSpeakerUpdate {
    SessionID sessionID;
    // Wall-clock instant at which the diarized audio source began.
    Date sourceStartedAt;
    std::vector<SpeakerTurn> turns;
    MeetingSpeakerStatus status = MeetingSpeakerStatus::off;
    // Orders the updates of one session; absent when the producer does not number them.
    std::optional<std::int64_t> revision;
    // Seconds after `sourceStartedAt` up to which the speaker assignment is final.
    std::optional<double> settledThrough;
    // Present when the speaker stage failed.
    std::optional<MeetingStageFailure> failure;

    // The instant up to which speakers are settled; absent when nothing is settled yet.
    std::optional<Date> settledInstant() const;
    // The turns on a time base that starts at `start` (a meeting transcript counts from its own
    // start): each time gains `sourceStartedAt` minus `start`.
    std::vector<SpeakerTurn> turnsRelativeTo(Date start) const;
};

} // namespace vell

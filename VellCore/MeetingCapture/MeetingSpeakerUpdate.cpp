#include "VellCore/MeetingCapture/MeetingSpeakerUpdate.hpp"

namespace vell {

std::optional<Date> MeetingSpeakerUpdate::settledInstant() const {
    if (!settledThrough) {
        return std::nullopt;
    }
    return sourceStartedAt + *settledThrough;
}

std::vector<SpeakerTurn> MeetingSpeakerUpdate::turnsRelativeTo(Date start) const {
    const double offset = sourceStartedAt - start;
    std::vector<SpeakerTurn> shifted = turns;
    for (auto& turn : shifted) {
        turn.startTime += offset;
        turn.endTime += offset;
    }
    return shifted;
}

} // namespace vell

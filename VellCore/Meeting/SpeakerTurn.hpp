#pragma once

// One diarization turn: the speaker the diarization model labelled `speakerID` talked from
// `startTime` to `endTime` (seconds from the start of the diarized audio; from the meeting's
// start when held as a transcript's speaker evidence). Values are stored as given: nothing
// checks their order or range.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <string>

namespace vell {

struct SpeakerTurn {
    std::string speakerID{};
    double startTime = 0;
    double endTime = 0;

    // The label by canonical equivalence; times by value (0 equals -0, NaN equals nothing).
    friend bool operator==(const SpeakerTurn& a, const SpeakerTurn& b);
};

void encode(JSONEncoder& encoder, const SpeakerTurn& value);
void decode(const JSONDecoder& decoder, SpeakerTurn& value);

} // namespace vell

template <> struct std::hash<vell::SpeakerTurn> {
    std::size_t operator()(const vell::SpeakerTurn& value) const;
};

#pragma once

#include "VellCore/Meeting/SpeakerTurn.hpp"

#include <vector>

namespace vell {

// The order every diarization engine hands its turns out in: ascending start time, equal
// starts by speaker identifier compared as text; a stable sort, so otherwise equal turns keep
// the order they were found in.
void sortSpeakerTurns(std::vector<SpeakerTurn>& turns);

} // namespace vell

#include "VellLocalDiarization/Turns/SpeakerTurnOrder.hpp"

#include <algorithm>

namespace vell {

void sortSpeakerTurns(std::vector<SpeakerTurn>& turns) {
    std::stable_sort(turns.begin(), turns.end(), [](const SpeakerTurn& a, const SpeakerTurn& b) {
        if (a.startTime != b.startTime) {
            return a.startTime < b.startTime;
        }
        return a.speakerID < b.speakerID;
    });
}

} // namespace vell

#include "VellLocalDiarization/Nemotron/NemotronSpeakerTurns.hpp"

#include "VellLocalDiarization/Turns/SpeakerTurnOrder.hpp"

#include <algorithm>
#include <string>

namespace vell {
namespace {

SpeakerTurn turn(int slot, std::int64_t start, std::int64_t end) {
    return SpeakerTurn{std::to_string(slot),
                       static_cast<double>(start) * NemotronSpeakerTurns::frameDuration,
                       static_cast<double>(end) * NemotronSpeakerTurns::frameDuration};
}

} // namespace

void NemotronSpeakerTurns::append(std::span<const float> probabilities, std::int64_t frames,
                                  std::int64_t speakerCount) {
    const std::int64_t slots = std::min<std::int64_t>(speakerCount, slotCount);
    const std::int64_t base = frameCount;
    for (std::int64_t j = 0; j < frames; ++j) {
        const std::int64_t frame = base + j;
        for (std::int64_t k = 0; k < slots; ++k) {
            const float p = probabilities[static_cast<std::size_t>(j * speakerCount + k)];
            auto& start = activeStarts[static_cast<std::size_t>(k)];
            if (p > 0.5F && !start) {
                start = frame;
            } else if (!(p > 0.5F) && start) {
                const std::int64_t began = *start;
                start.reset();
                if (frame - began >= minimumFrames) {
                    completed.push_back(turn(static_cast<int>(k), began, frame));
                }
            }
        }
    }
    frameCount += frames;
}

void NemotronSpeakerTurns::finish() {
    for (int slot = 0; slot < slotCount; ++slot) {
        auto& start = activeStarts[static_cast<std::size_t>(slot)];
        if (!start) {
            continue;
        }
        const std::int64_t began = *start;
        start.reset();
        if (frameCount - began >= minimumFrames) {
            completed.push_back(turn(slot, began, frameCount));
        }
    }
}

std::vector<SpeakerTurn> NemotronSpeakerTurns::currentTurns() const {
    std::vector<SpeakerTurn> turns = completed;
    for (int slot = 0; slot < slotCount; ++slot) {
        const auto& start = activeStarts[static_cast<std::size_t>(slot)];
        if (start && frameCount - *start >= minimumFrames) {
            turns.push_back(turn(slot, *start, frameCount));
        }
    }
    sortSpeakerTurns(turns);
    return turns;
}

double NemotronSpeakerTurns::settledDuration() const {
    std::int64_t settled = frameCount;
    for (const auto& start : activeStarts) {
        if (start && frameCount - *start < minimumFrames) {
            settled = std::min(settled, *start);
        }
    }
    return static_cast<double>(std::min(settled, frameCount)) * frameDuration;
}

} // namespace vell

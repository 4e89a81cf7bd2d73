#pragma once

// Speaker turns from the diarization model's per-frame speaker probabilities: a run of frames
// in which a slot's probability is above one half becomes that slot's turn once it lasted 20
// frames (0.2 s); shorter runs vanish. Runs still open are reported provisionally, and
// `settledDuration` says up to where no new turn can still appear. A value type, used from its
// engine's executor only.

#include "VellCore/Meeting/SpeakerTurn.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vell {

struct NemotronSpeakerTurns {
    static constexpr int slotCount = 8;
    static constexpr std::int64_t minimumFrames = 20;
    static constexpr double frameDuration = 0.01;

    // Per slot, the frame at which its open run started; empty while the slot is silent.
    std::array<std::optional<std::int64_t>, slotCount> activeStarts{};
    // Closed turns, in the order they closed.
    std::vector<SpeakerTurn> completed{};
    // Probability frames appended so far.
    std::int64_t frameCount = 0;

    // Adds one chunk result: `frameCount` frames of `speakerCount` probabilities each, frame by
    // frame; columns past the eighth are skipped. The caller guarantees the list is long enough.
    void append(std::span<const float> probabilities, std::int64_t frameCount,
                std::int64_t speakerCount);
    // Closes every open run at the current frame count.
    void finish();
    // Closed and provisional turns in the shared turn order.
    std::vector<SpeakerTurn> currentTurns() const;
    // Seconds up to which the list of turn starts is final.
    double settledDuration() const;
};

} // namespace vell

#pragma once

// Places live frames on one continuous sample axis by their capture times, starting at the
// first frame's: a frame that begins after the audio placed so far is preceded by silence, and
// the head of a frame that overlaps placed audio is cut off. The frames' discontinuity flags
// are not read. A value type; the caller refuses frames whose rate is not a positive finite
// number before placing them.

#include "VellCore/Foundation/Date.hpp"

#include <cstdint>
#include <optional>

namespace vell {

struct NemotronSourceTimeline {
    struct Placement {
        std::int64_t silence = 0; // samples of silence to insert before the frame
        std::int64_t skip = 0;    // leading samples of the frame already covered

        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // Capture time of the first frame placed: the stream's time origin.
    std::optional<Date> startedAt{};
    // Rate of the last frame placed, in hertz.
    std::optional<double> sampleRate{};
    // Samples placed so far at `sampleRate`, inserted silence included.
    std::int64_t samplesReceived = 0;

    Placement place(Date capturedAt, double sampleRate, std::int64_t sampleCount);
};

} // namespace vell

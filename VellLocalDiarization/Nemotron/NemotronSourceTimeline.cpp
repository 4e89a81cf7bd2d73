#include "VellLocalDiarization/Nemotron/NemotronSourceTimeline.hpp"

#include <algorithm>
#include <cmath>

namespace vell {

NemotronSourceTimeline::Placement NemotronSourceTimeline::place(Date capturedAt, double rate,
                                                                std::int64_t sampleCount) {
    if (!startedAt) {
        startedAt = capturedAt;
    }
    if (sampleRate && *sampleRate != rate) {
        samplesReceived = std::llround(static_cast<double>(samplesReceived) * rate / *sampleRate);
    }
    sampleRate = rate;
    const std::int64_t expected =
        std::max<std::int64_t>(0, std::llround(capturedAt.timeIntervalSince(*startedAt) * rate));
    Placement placement;
    placement.silence = std::max<std::int64_t>(0, expected - samplesReceived);
    placement.skip = std::min(std::max<std::int64_t>(0, samplesReceived - expected), sampleCount);
    samplesReceived += placement.silence + sampleCount - placement.skip;
    return placement;
}

} // namespace vell

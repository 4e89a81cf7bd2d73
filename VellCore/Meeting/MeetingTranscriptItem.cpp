#include "VellCore/Meeting/MeetingTranscriptItem.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace vell {
namespace {

// Rounded to the nearest whole number, halves away from zero; non-finite and negative → 0.
std::int64_t roundedSeconds(double seconds) {
    if (!std::isfinite(seconds)) {
        return 0;
    }
    // Far beyond any pause's length the count saturates instead of overflowing.
    const double rounded = std::min(std::round(seconds), 9.0e18);
    return rounded < 0 ? 0 : static_cast<std::int64_t>(rounded);
}

} // namespace

std::string MeetingTranscriptPauseMarker::durationText(double seconds) {
    const std::int64_t s = roundedSeconds(seconds);
    if (s <= 59) {
        return std::to_string(std::max<std::int64_t>(s, 1)) + " sec";
    }
    const auto m = static_cast<std::int64_t>(std::round(static_cast<double>(s) / 60.0));
    if (m <= 59) {
        return std::to_string(m) + " min";
    }
    const std::int64_t h = m / 60;
    const std::int64_t r = m % 60;
    if (r == 0) {
        return std::to_string(h) + " hr";
    }
    return std::to_string(h) + " hr " + std::to_string(r) + " min";
}

std::string MeetingTranscriptPauseMarker::text() const {
    if (!duration) {
        return "Paused";
    }
    return "Paused for " + durationText(*duration);
}

} // namespace vell

std::size_t std::hash<vell::MeetingTranscriptPauseMarker>::operator()(
    const vell::MeetingTranscriptPauseMarker& value) const noexcept {
    return vell::hashValues(value.time, value.duration);
}

std::size_t
std::hash<vell::MeetingTranscriptItem>::operator()(const vell::MeetingTranscriptItem& value) const {
    vell::ValueHasher hasher;
    hasher.add(value.value.index());
    if (const auto* turn = value.turnValue()) {
        hasher.add(*turn);
    } else if (const auto* marker = value.pauseValue()) {
        hasher.add(*marker);
    }
    return hasher.result();
}

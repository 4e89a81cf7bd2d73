#include "VellCore/Meeting/MeetingRecordingClock.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <algorithm>
#include <cmath>

namespace vell {

std::optional<double> MeetingRecordingPause::duration() const {
    if (!resumedAt) {
        return std::nullopt;
    }
    return std::max(*resumedAt - pausedAt, 0.0);
}

std::vector<MeetingRecordingPause> MeetingRecordingClock::completedPauses() const {
    std::vector<MeetingRecordingPause> result;
    for (const auto& pause : pauses) {
        if (pause.resumedAt) {
            result.push_back(pause);
        }
    }
    return result;
}

double MeetingRecordingClock::pausedDuration(Date before) const {
    double sum = 0;
    for (const auto& pause : pauses) {
        Date end = pause.resumedAt.value_or(before);
        if (before < end) {
            end = before;
        }
        sum += std::max(end - pause.pausedAt, 0.0);
    }
    return sum;
}

double MeetingRecordingClock::elapsed(Date at) const {
    return std::max((at - startedAt) - pausedDuration(at), 0.0);
}

Date MeetingRecordingClock::recordingDate(Date forCapture) const {
    return forCapture - pausedDuration(forCapture);
}

bool MeetingRecordingClock::pause(Date at) {
    if (isPaused()) {
        return false;
    }
    const Date floor = pauses.empty() ? startedAt : *pauses.back().resumedAt;
    if (at < floor) {
        return false;
    }
    const double recorded = std::max((at - startedAt) - pausedDuration(at), 0.0);
    pauses.push_back({.pausedAt = at, .resumedAt = std::nullopt, .position = startedAt + recorded});
    return true;
}

bool MeetingRecordingClock::resume(Date at) {
    if (!isPaused()) {
        return false;
    }
    auto& last = pauses.back();
    if (at < last.pausedAt) {
        return false;
    }
    last.resumedAt = at;
    return true;
}

namespace {

// Cuts [lower, upper) out of every range, keeping their order.
void cut(std::vector<SampleRange>& ranges, std::int64_t lower, std::int64_t upper) {
    std::vector<SampleRange> kept;
    kept.reserve(ranges.size() + 1);
    for (const auto& range : ranges) {
        if (std::max(range.lowerBound, lower) < std::min(range.upperBound, upper)) {
            if (range.lowerBound < lower) {
                kept.push_back({range.lowerBound, lower});
            }
            if (upper < range.upperBound) {
                kept.push_back({upper, range.upperBound});
            }
        } else {
            kept.push_back(range);
        }
    }
    ranges = std::move(kept);
}

// The first sample at or after a boundary; a boundary within a hundredth of a sample after a
// sample instant counts as lying on it.
double sampleBoundary(Date boundary, Date capturedAt, double sampleRate) {
    return std::ceil((boundary - capturedAt) * sampleRate - 0.01);
}

} // namespace

std::optional<MeetingRecordedSamples>
MeetingRecordingClock::recordedSamples(Date capturedAt, std::int64_t count,
                                       double sampleRate) const {
    if (count < 1 || !std::isfinite(sampleRate) || sampleRate <= 0) {
        return std::nullopt;
    }
    const double n = static_cast<double>(count);
    std::vector<SampleRange> ranges{{0, count}};
    for (const auto& pause : pauses) {
        const double s = sampleBoundary(pause.pausedAt, capturedAt, sampleRate);
        double e = INFINITY;
        if (pause.resumedAt) {
            e = sampleBoundary(*pause.resumedAt, capturedAt, sampleRate);
            if (!(e > 0 && s < n)) {
                continue;
            }
        } else if (!(s < n)) {
            continue;
        }
        const auto lower = static_cast<std::int64_t>(std::max(s, 0.0));
        const std::int64_t upper = e >= n ? count : static_cast<std::int64_t>(e);
        cut(ranges, lower, upper);
    }
    if (ranges.empty()) {
        return std::nullopt;
    }
    const Date first = capturedAt + static_cast<double>(ranges.front().lowerBound) / sampleRate;
    return MeetingRecordedSamples{.startedAt = recordingDate(first), .ranges = std::move(ranges)};
}

void encode(JSONEncoder& encoder, const MeetingRecordingPause& value) {
    encoder.field("pausedAt", value.pausedAt);
    encoder.field("resumedAt", value.resumedAt);
    encoder.field("position", value.position);
}

void decode(const JSONDecoder& decoder, MeetingRecordingPause& value) {
    decoder.field("pausedAt", value.pausedAt);
    decoder.field("resumedAt", value.resumedAt);
    decoder.field("position", value.position);
}

void encode(JSONEncoder& encoder, const MeetingRecordingClock& value) {
    encoder.field("startedAt", value.startedAt);
    encoder.field("pauses", value.pauses);
}

void decode(const JSONDecoder& decoder, MeetingRecordingClock& value) {
    decoder.field("startedAt", value.startedAt);
    decoder.field("pauses", value.pauses);
}

} // namespace vell

std::size_t std::hash<vell::MeetingRecordingPause>::operator()(
    const vell::MeetingRecordingPause& value) const noexcept {
    return vell::hashValues(value.pausedAt, value.resumedAt, value.position);
}

std::size_t std::hash<vell::MeetingRecordingClock>::operator()(
    const vell::MeetingRecordingClock& value) const noexcept {
    return vell::hashValues(value.startedAt, value.pauses);
}

#pragma once

// The clock of a recording that can be paused. Wall-clock time is the time of the captured
// audio; recording time is the meeting's own timeline with the paused spans cut out. The clock
// keeps the start and every pause, maps capture dates onto the recording timeline and tells
// which samples of a captured block lie outside the pauses.
//
// `pause(at:)` and `resume(at:)` keep the pauses in order, only the last one open, each one
// starting no earlier than the previous one ended and never resumed before it began. Decoded
// clocks are not checked against that; every operation is defined for any list of pauses.
//
// Plain values: copy freely, mutate one copy from one thread at a time.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vell {

struct MeetingRecordingPause {
    // Wall-clock moment the pause began.
    Date pausedAt{};
    // Wall-clock moment the pause ended; absent while the pause is open.
    std::optional<Date> resumedAt{};
    // The pause's place on the recording timeline: the recording's start plus the recording
    // time elapsed when the pause began.
    Date position{};

    bool isOpen() const { return !resumedAt; }
    // Seconds from pausedAt to resumedAt, at least 0; absent while open.
    std::optional<double> duration() const;

    friend bool operator==(const MeetingRecordingPause&, const MeetingRecordingPause&) = default;
};

// A half-open range of sample indices [lowerBound, upperBound).
struct SampleRange {
    std::int64_t lowerBound = 0;
    std::int64_t upperBound = 0;
    friend bool operator==(const SampleRange&, const SampleRange&) = default;
};

struct MeetingRecordedSamples {
    // Recording-timeline date of the block's first kept sample.
    Date startedAt{};
    // The kept sample ranges, in order.
    std::vector<SampleRange> ranges{};
    friend bool operator==(const MeetingRecordedSamples&, const MeetingRecordedSamples&) = default;
};

struct MeetingRecordingClock {
    Date startedAt{};
    std::vector<MeetingRecordingPause> pauses{};

    bool isPaused() const { return !pauses.empty() && pauses.back().isOpen(); }
    // The pauses that have been resumed, in order.
    std::vector<MeetingRecordingPause> completedPauses() const;
    // Seconds of paused time that lie before `date`.
    double pausedDuration(Date before) const;
    // Recording time at a wall-clock date, at least 0.
    double elapsed(Date at) const;
    // The recording-timeline date of a capture date (not clamped to the start).
    Date recordingDate(Date forCapture) const;

    // Starts a pause; false (and no change) while paused or before the previous pause ended.
    bool pause(Date at);
    // Ends the open pause; false (and no change) without one or before it began.
    bool resume(Date at);

    // For `count` samples at `sampleRate` whose first was captured at `capturedAt`: the sample
    // ranges outside the pauses and the recording date of the first kept sample. Nothing when
    // the whole block is paused, `count` < 1, or the rate is not a positive finite number.
    std::optional<MeetingRecordedSamples> recordedSamples(Date capturedAt, std::int64_t count,
                                                          double sampleRate) const;

    friend bool operator==(const MeetingRecordingClock&, const MeetingRecordingClock&) = default;
};

void encode(JSONEncoder& encoder, const MeetingRecordingPause& value);
void decode(const JSONDecoder& decoder, MeetingRecordingPause& value);
void encode(JSONEncoder& encoder, const MeetingRecordingClock& value);
void decode(const JSONDecoder& decoder, MeetingRecordingClock& value);

} // namespace vell

template <> struct std::hash<vell::MeetingRecordingPause> {
    std::size_t operator()(const vell::MeetingRecordingPause& value) const noexcept;
};
template <> struct std::hash<vell::MeetingRecordingClock> {
    std::size_t operator()(const vell::MeetingRecordingClock& value) const noexcept;
};

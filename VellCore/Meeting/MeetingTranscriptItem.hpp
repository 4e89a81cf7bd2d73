#pragma once

// The reading form of a meeting transcript: speaker turns and, between them, markers where the
// user paused the recording. Values; never stored.

#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace vell {

struct MeetingTranscriptPauseMarker {
    // Meeting time at which the recording was paused; never negative.
    double time = 0;
    // Length of the pause in seconds, never negative; absent while the pause is open.
    std::optional<double> duration{};

    // "Paused", or "Paused for " and the length.
    std::string text() const;
    // "1 sec" ... "59 sec", "1 min" ... "59 min", "2 hr", "1 hr 31 min".
    static std::string durationText(double seconds);

    friend bool operator==(const MeetingTranscriptPauseMarker&,
                           const MeetingTranscriptPauseMarker&) = default;
};

// A turn or a pause marker.
struct MeetingTranscriptItem {
    std::variant<MeetingTranscriptTurn, MeetingTranscriptPauseMarker> value{};

    static MeetingTranscriptItem turn(MeetingTranscriptTurn turn) { return {std::move(turn)}; }
    static MeetingTranscriptItem pause(MeetingTranscriptPauseMarker marker) { return {marker}; }

    const MeetingTranscriptTurn* turnValue() const {
        return std::get_if<MeetingTranscriptTurn>(&value);
    }
    const MeetingTranscriptPauseMarker* pauseValue() const {
        return std::get_if<MeetingTranscriptPauseMarker>(&value);
    }

    friend bool operator==(const MeetingTranscriptItem&, const MeetingTranscriptItem&) = default;
};

} // namespace vell

template <> struct std::hash<vell::MeetingTranscriptPauseMarker> {
    std::size_t operator()(const vell::MeetingTranscriptPauseMarker& value) const noexcept;
};
template <> struct std::hash<vell::MeetingTranscriptItem> {
    std::size_t operator()(const vell::MeetingTranscriptItem& value) const;
};

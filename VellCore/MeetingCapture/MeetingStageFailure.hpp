#pragma once

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

namespace vell {

// The failure of one stage of a meeting's processing, with the model and the track it
// concerns when one applies. In memory only: it travels with a capture or an analysis record
// to whoever reports partial failures, and is never stored.
struct MeetingStageFailure {
    DiagnosticCause cause;
    std::optional<std::string> modelID;
    std::optional<MeetingAudioTrackKind> track;

    // All three fields; the model identifier by canonical equivalence.
    friend bool operator==(const MeetingStageFailure& a, const MeetingStageFailure& b);
};

} // namespace vell

template <> struct std::hash<vell::MeetingStageFailure> {
    std::size_t operator()(const vell::MeetingStageFailure& failure) const noexcept;
};

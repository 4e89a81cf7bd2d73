#pragma once

// A diarization model that can also follow a live meeting: for one recording session,
// `beginStreaming`, then `consume` for each frame of that session, then `finishStreaming`.
// Conformer: an actor.

#include "VellCore/MeetingCapture/MeetingAudioFrame.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <optional>
#include <vector>

namespace vell {

class StreamingDiarizationEngine : public virtual DiarizationEngine {
public:
    // Can fail with the engine's own error.
    virtual Task<void> beginStreaming(SessionID sessionID) = 0;
    // The turns the frame settled, if any. Can fail.
    virtual Task<std::vector<SpeakerTurn>> consume(MeetingAudioFrame frame) = 0;
    // The remaining turns of the session. Can fail.
    virtual Task<std::vector<SpeakerTurn>> finishStreaming(SessionID sessionID) = 0;
    // How far into the stream the turns are settled, in seconds. Cannot fail. Default: absent
    // (the engine reports no settled point).
    virtual Task<std::optional<double>> settledDuration();
};

} // namespace vell

#pragma once

// How live transcription of one meeting track went: counters, every failure reason recorded for
// the track, a classified cause per reason, and (in memory only) the model involved in a
// reason. Filled by live meeting transcription at the end of a meeting; read by the analysis,
// the recovery of interrupted meetings and the app model. Immutable values, any thread.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Diagnostics/TransientDiagnostics.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vell {

enum class MeetingLiveTrackFailureReason {
    modelPreparationFailed,     // the recognition or voice-activity models could not be prepared
    noFramesReceived,           // the track delivered no frame to live transcription
    frameQueueOverflow,         // frames were dropped in front of live transcription
    sequenceDiscontinuity,      // a frame's sequence number skipped
    sourceDiscontinuity,        // a frame was marked discontinuous, or the source stopped
    resultPersistenceFailed,    // a live-transcription file could not be written
    asrChunkFailed,             // a speech chunk could not be saved or recognised
    speechProducedNoTranscript, // speech was recognised to no text
    vadProcessingFailed,        // voice-activity detection failed on the track
    vadFlushFailed,             // the final voice-activity flush failed
    microphoneSourceChanged,    // the microphone's source changed during capture
};

template <> struct RawValues<MeetingLiveTrackFailureReason> {
    using R = MeetingLiveTrackFailureReason;
    static constexpr std::pair<R, std::string_view> table[] = {
        {R::modelPreparationFailed, "modelPreparationFailed"},
        {R::noFramesReceived, "noFramesReceived"},
        {R::frameQueueOverflow, "frameQueueOverflow"},
        {R::sequenceDiscontinuity, "sequenceDiscontinuity"},
        {R::sourceDiscontinuity, "sourceDiscontinuity"},
        {R::resultPersistenceFailed, "resultPersistenceFailed"},
        {R::asrChunkFailed, "asrChunkFailed"},
        {R::speechProducedNoTranscript, "speechProducedNoTranscript"},
        {R::vadProcessingFailed, "vadProcessingFailed"},
        {R::vadFlushFailed, "vadFlushFailed"},
        {R::microphoneSourceChanged, "microphoneSourceChanged"},
    };
};

struct MeetingLiveTrackHealth {
    using FailureCauses = std::map<MeetingLiveTrackFailureReason, DiagnosticCause>;
    using FailureModelIDs = std::map<MeetingLiveTrackFailureReason, std::string>;

    MeetingAudioTrackKind track = MeetingAudioTrackKind::system;
    // Frames of the track that reached live transcription.
    std::int64_t receivedFrameCount = 0;
    // Speech chunks cut from the track.
    std::int64_t speechChunkCount = 0;
    // Live transcript segments produced for the track.
    std::int64_t transcriptSegmentCount = 0;
    // Every reason recorded for the track.
    std::set<MeetingLiveTrackFailureReason> failureReasons;
    // The classified cause kept for a reason.
    std::optional<FailureCauses> failureCauses;
    // The model identifier involved in a reason; never stored, compared or hashed.
    TransientDiagnostics<FailureModelIDs> transientFailureModelIDs;

    MeetingLiveTrackHealth() = default;
    MeetingLiveTrackHealth(MeetingAudioTrackKind track, std::int64_t receivedFrameCount,
                           std::int64_t speechChunkCount, std::int64_t transcriptSegmentCount,
                           std::set<MeetingLiveTrackFailureReason> failureReasons,
                           std::optional<FailureCauses> failureCauses,
                           std::optional<FailureModelIDs> failureModelIDs = std::nullopt);

    const std::optional<FailureModelIDs>& failureModelIDs() const {
        return transientFailureModelIDs.value;
    }
    // No reason recorded; the counters play no part (a track without frames can be healthy).
    bool isHealthy() const { return failureReasons.empty(); }

    // Track, counters, reasons and causes; never the model identifiers.
    friend bool operator==(const MeetingLiveTrackHealth& a, const MeetingLiveTrackHealth& b);
};

// Keys are the stored field names. "failureReasons" is an array of raw texts; "failureCauses"
// is written only when present, as a flat array alternating a reason and its cause. The model
// identifiers are never written nor read.
void encode(JSONEncoder& encoder, const MeetingLiveTrackHealth& health);
void decode(const JSONDecoder& decoder, MeetingLiveTrackHealth& health);

} // namespace vell

template <> struct std::hash<vell::MeetingLiveTrackHealth> {
    std::size_t operator()(const vell::MeetingLiveTrackHealth& health) const noexcept;
};

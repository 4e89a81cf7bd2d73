#pragma once

#include "VellCore/Diagnostics/TransientDiagnostics.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/Pipeline/RecordingAnalysisExecutionPlan.hpp"
#include "VellCore/Records/DictionaryReplacement.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellCore/Records/TranscriptArtifact.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vell {

// The stored result of analysing one meeting capture after the recording: the plan it ran
// with, the transcript, the dictionary replacements and speaker turns that belong to it, and
// the meeting transcript document. Identified by `id`; `meetingCaptureID` names the capture.
//
// The persisted fields are fixed once made. The two stage failures travel with the value in
// memory only, for the one report of partial failures: never written, compared or hashed.
struct MeetingAnalysisRecord {
    ArtifactID id;
    ArtifactID meetingCaptureID;
    Date createdAt;
    RecordingAnalysisExecutionPlan plan;
    TranscriptArtifact transcript;
    std::vector<DictionaryReplacement> replacements;
    std::vector<SpeakerTurn> speakerTurns;
    std::optional<MeetingTranscript> meetingTranscript;

    MeetingAnalysisRecord() = default;
    MeetingAnalysisRecord(ArtifactID id, ArtifactID meetingCaptureID, Date createdAt,
                          RecordingAnalysisExecutionPlan plan, TranscriptArtifact transcript,
                          std::vector<DictionaryReplacement> replacements,
                          std::vector<SpeakerTurn> speakerTurns,
                          std::optional<MeetingTranscript> meetingTranscript);

    // Why recovering and re-transcribing what the live transcript missed did not complete the
    // transcript.
    const std::optional<MeetingStageFailure>& recoveryFailure() const {
        return transientRecoveryFailure_.value;
    }
    void setRecoveryFailure(std::optional<MeetingStageFailure> failure) {
        transientRecoveryFailure_.value = std::move(failure);
    }
    // Why speaker separation failed.
    const std::optional<MeetingStageFailure>& speakerFailure() const {
        return transientSpeakerFailure_.value;
    }
    void setSpeakerFailure(std::optional<MeetingStageFailure> failure) {
        transientSpeakerFailure_.value = std::move(failure);
    }

    // The persisted fields in order; the stage failures take no part.
    friend bool operator==(const MeetingAnalysisRecord& a, const MeetingAnalysisRecord& b);

private:
    TransientDiagnostics<MeetingStageFailure> transientRecoveryFailure_;
    TransientDiagnostics<MeetingStageFailure> transientSpeakerFailure_;
};

// Keys are the field names: all required ("replacements" and "speakerTurns" as arrays, empty
// included) except "meetingTranscript", written only when present and read as absent when
// missing or null.
void encode(JSONEncoder& encoder, const MeetingAnalysisRecord& record);
void decode(const JSONDecoder& decoder, MeetingAnalysisRecord& record);

} // namespace vell

template <> struct std::hash<vell::MeetingAnalysisRecord> {
    std::size_t operator()(const vell::MeetingAnalysisRecord& record) const noexcept;
};

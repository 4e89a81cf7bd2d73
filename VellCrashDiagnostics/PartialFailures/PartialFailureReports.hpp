#pragma once

// The failure records of work that finished with a usable result while one of its stages
// failed: a dictation whose history entry was not saved or whose clean-up did not apply, a
// meeting whose transcript stayed incomplete or whose speaker labelling failed, a live track
// that lost frames. Each such stage gives one privacy-safe record for the error-report path.
//
// The app model owns one `PartialFailureReports` and calls it on the main thread; it changes no
// state, never throws and never logs. The `...Failures` functions give the records in the order
// they are handed on, so callers and tests can see them without a reporter.

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCore/Dictation/DictationPipelineOutput.hpp"
#include "VellCore/Meeting/MeetingAudioTrackKind.hpp"
#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

// How live transcription of one meeting track went, as the track's health record states it;
// failure reasons are keyed by their raw values ("asrChunkFailed", "vadFlushFailed", ...).
struct MeetingTrackFailures {
    MeetingAudioTrackKind track = MeetingAudioTrackKind::microphone;
    std::set<std::string> failureReasons;
    std::optional<std::map<std::string, DiagnosticCause>> failureCauses;
    std::optional<std::map<std::string, std::string>> failureModelIDs;
};

// At most two records: the history save, then the clean-up.
std::vector<DiagnosticFailure> dictationPartialFailures(const DictationPipelineOutput& output);
// At most two records: the incomplete transcript, then the speaker stage. None without a
// meeting transcript.
std::vector<DiagnosticFailure> meetingPartialFailures(const MeetingAnalysisRecord& record);
// One record per reportable failure reason, in the order of the reasons' raw values.
std::vector<DiagnosticFailure> meetingTrackFailures(const MeetingTrackFailures& health);

// The failure record's track for a meeting track; none when there is no track.
DiagnosticFailure::Track failureTrack(const std::optional<MeetingAudioTrackKind>& track);

class PartialFailureReports {
public:
    using ReportDiagnosticFailure = std::function<void(const DiagnosticFailure&)>;

    // Where the records go (the reporting controller's `report`); absent until the
    // application wires it, and nothing is reported while it is absent.
    ReportDiagnosticFailure reportDiagnosticFailure;

    void reportDictationPartialFailures(const DictationPipelineOutput& output) const;
    void reportMeetingPartialFailures(const MeetingAnalysisRecord& record) const;
    void reportMeetingTrackFailures(const MeetingTrackFailures& health) const;

private:
    void hand(const std::vector<DiagnosticFailure>& failures) const;
};

} // namespace vell

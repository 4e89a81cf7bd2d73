#pragma once

// Everything live transcription knows about one capture when it ends (or when an interrupted
// capture is rebuilt): settings, segments, pending jobs, coverage, live speaker evidence and the
// health of each track. Made once, then only read; immutable, any thread.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/MeetingLiveTrackHealth.hpp"
#include "VellCore/Dictation/VocabularyPlan.hpp"
#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Meeting/MeetingSpeakerStatus.hpp"
#include "VellCore/Meeting/MeetingTranscriptionConfiguration.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingAudioCoverage.hpp"
#include "VellCore/MeetingCapture/MeetingMicrophoneProcessing.hpp"
#include "VellCore/MeetingCapture/MeetingStageFailure.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vell {

class MeetingLiveTranscriptionSnapshot {
public:
    using TrackHealth = std::map<MeetingAudioTrackKind, MeetingLiveTrackHealth>;

    // Every argument is kept as given, except that a failed track always counts as a
    // discontinuity whatever `hadDiscontinuity` says.
    MeetingLiveTranscriptionSnapshot(
        std::optional<MeetingTranscriptionConfiguration> configuration, bool recoveryIncomplete,
        SessionID sessionID, std::string asrModelID, std::string dictionaryRevision,
        bool nativeVocabularyEnabled, std::optional<VocabularyPlan> vocabularyPlan,
        std::optional<DictionarySnapshot> dictionary,
        std::vector<MeetingLiveTranscriptSegment> segments,
        std::vector<MeetingTranscriptionJob> pendingJobs,
        std::vector<MeetingAudioCoverage> coverage, std::vector<SpeakerTurn> speakerEvidence,
        std::optional<MeetingSpeakerStatus> speakerStatus,
        std::optional<std::string> diarizationModelID, TrackHealth trackHealth,
        bool hadDiscontinuity, std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
        std::optional<MeetingStageFailure> speakerFailure,
        std::optional<MeetingStageFailure> recoveryFailure);

    // Rebuilt after an interrupted capture without accounting for everything recorded; false
    // in every snapshot live transcription makes itself.
    bool recoveryIncomplete() const { return recoveryIncomplete_; }
    // The settings live transcription ran with; absent when unknown.
    const std::optional<MeetingTranscriptionConfiguration>& configuration() const {
        return configuration_;
    }
    const SessionID& sessionID() const { return sessionID_; }
    const std::string& asrModelID() const { return asrModelID_; }
    const std::string& dictionaryRevision() const { return dictionaryRevision_; }
    bool nativeVocabularyEnabled() const { return nativeVocabularyEnabled_; }
    const std::optional<VocabularyPlan>& vocabularyPlan() const { return vocabularyPlan_; }
    const std::optional<DictionarySnapshot>& dictionary() const { return dictionary_; }
    // In the order the producer gave.
    const std::vector<MeetingLiveTranscriptSegment>& segments() const { return segments_; }
    // Speech chunks saved but not yet transcribed.
    const std::vector<MeetingTranscriptionJob>& pendingJobs() const { return pendingJobs_; }
    const std::vector<MeetingAudioCoverage>& coverage() const { return coverage_; }
    // Speaker turns found by live speaker separation.
    const std::vector<SpeakerTurn>& speakerEvidence() const { return speakerEvidence_; }
    const std::optional<MeetingSpeakerStatus>& speakerStatus() const { return speakerStatus_; }
    const std::optional<std::string>& diarizationModelID() const { return diarizationModelID_; }
    const TrackHealth& trackHealth() const { return trackHealth_; }
    // The recording was not continuous, or live transcription of a track failed.
    bool hadDiscontinuity() const { return hadDiscontinuity_; }
    const std::optional<MeetingMicrophoneProcessing>& microphoneProcessing() const {
        return microphoneProcessing_;
    }
    const std::optional<MeetingStageFailure>& speakerFailure() const { return speakerFailure_; }
    const std::optional<MeetingStageFailure>& recoveryFailure() const { return recoveryFailure_; }

    // The tracks whose health lists a failure reason, named by the track inside each record.
    std::set<MeetingAudioTrackKind> failedTracks() const;

private:
    bool recoveryIncomplete_;
    std::optional<MeetingTranscriptionConfiguration> configuration_;
    SessionID sessionID_;
    std::string asrModelID_;
    std::string dictionaryRevision_;
    bool nativeVocabularyEnabled_;
    std::optional<VocabularyPlan> vocabularyPlan_;
    std::optional<DictionarySnapshot> dictionary_;
    std::vector<MeetingLiveTranscriptSegment> segments_;
    std::vector<MeetingTranscriptionJob> pendingJobs_;
    std::vector<MeetingAudioCoverage> coverage_;
    std::vector<SpeakerTurn> speakerEvidence_;
    std::optional<MeetingSpeakerStatus> speakerStatus_;
    std::optional<std::string> diarizationModelID_;
    TrackHealth trackHealth_;
    bool hadDiscontinuity_;
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing_;
    std::optional<MeetingStageFailure> speakerFailure_;
    std::optional<MeetingStageFailure> recoveryFailure_;
};

} // namespace vell

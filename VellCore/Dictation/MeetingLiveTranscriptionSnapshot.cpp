#include "VellCore/Dictation/MeetingLiveTranscriptionSnapshot.hpp"

#include <algorithm>
#include <utility>

namespace vell {

MeetingLiveTranscriptionSnapshot::MeetingLiveTranscriptionSnapshot(
    std::optional<MeetingTranscriptionConfiguration> configuration, bool recoveryIncomplete,
    SessionID sessionID, std::string asrModelID, std::string dictionaryRevision,
    bool nativeVocabularyEnabled, std::optional<VocabularyPlan> vocabularyPlan,
    std::optional<DictionarySnapshot> dictionary,
    std::vector<MeetingLiveTranscriptSegment> segments,
    std::vector<MeetingTranscriptionJob> pendingJobs, std::vector<MeetingAudioCoverage> coverage,
    std::vector<SpeakerTurn> speakerEvidence, std::optional<MeetingSpeakerStatus> speakerStatus,
    std::optional<std::string> diarizationModelID, TrackHealth trackHealth, bool hadDiscontinuity,
    std::optional<MeetingMicrophoneProcessing> microphoneProcessing,
    std::optional<MeetingStageFailure> speakerFailure,
    std::optional<MeetingStageFailure> recoveryFailure)
    : recoveryIncomplete_(recoveryIncomplete), configuration_(std::move(configuration)),
      sessionID_(std::move(sessionID)), asrModelID_(std::move(asrModelID)),
      dictionaryRevision_(std::move(dictionaryRevision)),
      nativeVocabularyEnabled_(nativeVocabularyEnabled), vocabularyPlan_(std::move(vocabularyPlan)),
      dictionary_(std::move(dictionary)), segments_(std::move(segments)),
      pendingJobs_(std::move(pendingJobs)), coverage_(std::move(coverage)),
      speakerEvidence_(std::move(speakerEvidence)), speakerStatus_(std::move(speakerStatus)),
      diarizationModelID_(std::move(diarizationModelID)), trackHealth_(std::move(trackHealth)),
      hadDiscontinuity_(hadDiscontinuity ||
                        std::any_of(trackHealth_.begin(), trackHealth_.end(),
                                    [](const auto& entry) { return !entry.second.isHealthy(); })),
      microphoneProcessing_(std::move(microphoneProcessing)),
      speakerFailure_(std::move(speakerFailure)), recoveryFailure_(std::move(recoveryFailure)) {}

std::set<MeetingAudioTrackKind> MeetingLiveTranscriptionSnapshot::failedTracks() const {
    std::set<MeetingAudioTrackKind> failed;
    for (const auto& [key, health] : trackHealth_) {
        if (!health.isHealthy()) {
            failed.insert(health.track);
        }
    }
    return failed;
}

} // namespace vell

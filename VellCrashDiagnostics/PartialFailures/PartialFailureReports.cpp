#include "VellCrashDiagnostics/PartialFailures/PartialFailureReports.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include <string_view>
#include <utility>

namespace vell {
namespace {

using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;

// The stated cause when present and reportable, the fallback when absent, and nothing (no
// record) when a stated cause may not be reported.
std::optional<DiagnosticCause> statedOr(const std::optional<DiagnosticCause>& stated,
                                        const DiagnosticCause& fallback) {
    if (!stated) {
        return fallback;
    }
    return stated->isReportable() ? stated : std::nullopt;
}

// The default reason of a live track's failure; none for the two reasons that are no failure
// to report (speech that gave no text, a microphone the user switched).
std::optional<Reason> defaultTrackReason(std::string_view reason) {
    static const std::pair<std::string_view, Reason> table[] = {
        {"modelPreparationFailed", Reason::modelLoad},
        {"noFramesReceived", Reason::noFramesReceived},
        {"frameQueueOverflow", Reason::frameQueueOverflow},
        {"sequenceDiscontinuity", Reason::sequenceDiscontinuity},
        {"sourceDiscontinuity", Reason::sourceDiscontinuity},
        {"resultPersistenceFailed", Reason::persistenceFailure},
        {"asrChunkFailed", Reason::asrFailure},
        {"vadProcessingFailed", Reason::vadProcessingFailed},
        {"vadFlushFailed", Reason::vadFlushFailed},
    };
    for (const auto& [raw, mapped] : table) {
        if (raw == reason) {
            return mapped;
        }
    }
    return std::nullopt;
}

template <class Map>
auto lookup(const std::optional<Map>& map, const std::string& key)
    -> std::optional<typename Map::mapped_type> {
    if (!map) {
        return std::nullopt;
    }
    const auto found = map->find(key);
    if (found == map->end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace

F::Track failureTrack(const std::optional<MeetingAudioTrackKind>& track) {
    if (!track) {
        return F::Track::none;
    }
    return *track == MeetingAudioTrackKind::microphone ? F::Track::microphone : F::Track::system;
}

std::vector<F> dictationPartialFailures(const DictationPipelineOutput& output) {
    std::vector<F> failures;
    const auto persistence = output.historyPersistence.persistenceCase();
    if (persistence == DictationHistoryPersistence::Case::failed) {
        if (const auto cause =
                statedOr(output.historyFailureCause, DiagnosticCause::plain(Reason::storage))) {
            failures.emplace_back(F::Feature::dictation, F::Stage::save, *cause,
                                  output.record.modelID, F::Outcome::textInMemory, F::Track::none);
        }
    }
    if (output.cleanupFailureReason) {
        const DiagnosticCause fallback =
            AppFailureClassifier::cleanupCause(*output.cleanupFailureReason);
        if (const auto cause = statedOr(output.cleanupFailureCause, fallback)) {
            std::optional<std::string> modelID;
            if (output.record.cleanupProvenance) {
                modelID = output.record.cleanupProvenance->modelID;
            }
            const F::Outcome outcome = persistence == DictationHistoryPersistence::Case::saved
                                           ? F::Outcome::transcriptSaved
                                           : F::Outcome::textInMemory;
            failures.emplace_back(F::Feature::dictation, F::Stage::cleanup, *cause, modelID,
                                  outcome, F::Track::none);
        }
    }
    return failures;
}

std::vector<F> meetingPartialFailures(const MeetingAnalysisRecord& record) {
    std::vector<F> failures;
    if (!record.meetingTranscript) {
        return failures;
    }
    const MeetingTranscript& transcript = *record.meetingTranscript;
    if (transcript.transcriptionStatus == MeetingTranscriptionStatus::incomplete) {
        const auto& recovery = record.recoveryFailure();
        if (recovery && recovery->cause.isReportable()) {
            failures.emplace_back(F::Feature::meeting, F::Stage::recognize, recovery->cause,
                                  recovery->modelID, F::Outcome::partial,
                                  failureTrack(recovery->track));
        } else {
            // An incomplete transcript is always reported, with the generic cause when the
            // stated one may not leave the machine.
            failures.emplace_back(F::Feature::meeting, F::Stage::recognize,
                                  DiagnosticCause::plain(Reason::incompleteTranscript),
                                  record.plan.asrModelID, F::Outcome::partial, F::Track::none);
        }
    }
    if (transcript.speakerStatus == MeetingSpeakerStatus::failed) {
        const auto& speaker = record.speakerFailure();
        if (!speaker) {
            failures.emplace_back(F::Feature::meeting, F::Stage::speakers,
                                  DiagnosticCause::plain(Reason::speakerAnalysisFailed),
                                  record.plan.diarizationModelID, F::Outcome::partial,
                                  F::Track::none);
        } else if (speaker->cause.isReportable()) {
            failures.emplace_back(F::Feature::meeting, F::Stage::speakers, speaker->cause,
                                  speaker->modelID ? speaker->modelID
                                                   : record.plan.diarizationModelID,
                                  F::Outcome::partial, failureTrack(speaker->track));
        }
    }
    return failures;
}

std::vector<F> meetingTrackFailures(const MeetingTrackFailures& health) {
    std::vector<F> failures;
    // A std::set of raw values is already in ascending order, so the records always come in
    // the same order.
    for (const std::string& reason : health.failureReasons) {
        const auto defaultReason = defaultTrackReason(reason);
        if (!defaultReason) {
            continue;
        }
        const auto cause =
            statedOr(lookup(health.failureCauses, reason), DiagnosticCause::plain(*defaultReason));
        if (!cause) {
            continue;
        }
        failures.emplace_back(F::Feature::meeting, F::Stage::recognize, *cause,
                              lookup(health.failureModelIDs, reason), F::Outcome::partial,
                              failureTrack(health.track));
    }
    return failures;
}

void PartialFailureReports::hand(const std::vector<F>& failures) const {
    if (!reportDiagnosticFailure) {
        return;
    }
    for (const F& failure : failures) {
        reportDiagnosticFailure(failure);
    }
}

void PartialFailureReports::reportDictationPartialFailures(
    const DictationPipelineOutput& output) const {
    if (reportDiagnosticFailure) {
        hand(dictationPartialFailures(output));
    }
}

void PartialFailureReports::reportMeetingPartialFailures(
    const MeetingAnalysisRecord& record) const {
    if (reportDiagnosticFailure) {
        hand(meetingPartialFailures(record));
    }
}

void PartialFailureReports::reportMeetingTrackFailures(const MeetingTrackFailures& health) const {
    if (reportDiagnosticFailure) {
        hand(meetingTrackFailures(health));
    }
}

} // namespace vell

#include "VellCrashDiagnostics/PartialFailures/PartialFailureReports.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vell {
namespace {

using F = DiagnosticFailure;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;
using History = DictationHistoryPersistence;

const DiagnosticCause cancelledTransfer(Reason::transport, Domain::url, 42);
const DiagnosticCause diskFull(Reason::storageFull, Domain::posix, 28);

const std::string asrModel = "vell.parakeet-tdt-0.6b-v3";
const std::string cleanupModel = "vell.z1-eroz-mlx-4bit";
const std::string diarizationModel = "vell.pyannote-offline-vbx";

DictationPipelineOutput dictation(History history, std::optional<DiagnosticCause> historyCause,
                                  std::optional<DictationCleanupFailureReason> cleanup,
                                  std::optional<DiagnosticCause> cleanupCause) {
    DictationPipelineOutput output{.plan = {},
                                   .transcript = {},
                                   .finalText = {},
                                   .replacements = {},
                                   .record = {},
                                   .historyPersistence = history,
                                   .cleanupFailureReason = cleanup,
                                   .historyFailureCause = historyCause,
                                   .cleanupFailureCause = cleanupCause};
    output.record.modelID = asrModel;
    DictationCleanupProvenance provenance;
    provenance.modelID = cleanupModel;
    output.record.cleanupProvenance = provenance;
    return output;
}

F record(F::Feature feature, F::Stage stage, DiagnosticCause cause,
         std::optional<std::string> model, F::Outcome outcome, F::Track track = F::Track::none) {
    return F(feature, stage, cause, model, outcome, track);
}

std::vector<std::string> titles(const std::vector<F>& failures) {
    std::vector<std::string> out;
    for (const F& f : failures) {
        out.push_back(f.title() + " " + std::string(rawValue(f.outcome())) + " " +
                      std::string(rawValue(f.track())));
    }
    return out;
}

TEST(PartialFailureReports, DictationRecords) {
    using R = DictationCleanupFailureReason;
    struct Case {
        const char* name;
        DictationPipelineOutput output;
        std::vector<F> expected;
    };
    const Case cases[] = {
        {"history failed, no stated cause, clean-up fine",
         dictation(History::failed("disk"), std::nullopt, std::nullopt, std::nullopt),
         {record(F::Feature::dictation, F::Stage::save, DiagnosticCause::plain(Reason::storage),
                 asrModel, F::Outcome::textInMemory)}},
        {"history failed with a stated cause",
         dictation(History::failed("disk"), diskFull, std::nullopt, std::nullopt),
         {record(F::Feature::dictation, F::Stage::save, diskFull, asrModel,
                 F::Outcome::textInMemory)}},
        {"saved, clean-up gave empty output",
         dictation(History::saved(), std::nullopt, R::emptyOutput, std::nullopt),
         {record(F::Feature::dictation, F::Stage::cleanup,
                 DiagnosticCause::plain(Reason::cleanupEmptyOutput), cleanupModel,
                 F::Outcome::transcriptSaved)}},
        {"not attempted, clean-up gave empty output",
         dictation(History::notAttempted(), std::nullopt, R::emptyOutput, std::nullopt),
         {record(F::Feature::dictation, F::Stage::cleanup,
                 DiagnosticCause::plain(Reason::cleanupEmptyOutput), cleanupModel,
                 F::Outcome::textInMemory)}},
        {"unreportable history cause suppresses only the save record",
         dictation(History::failed("x"), cancelledTransfer, R::generationFailed, std::nullopt),
         {record(F::Feature::dictation, F::Stage::cleanup,
                 DiagnosticCause::plain(Reason::cleanupGenerationFailed), cleanupModel,
                 F::Outcome::textInMemory)}},
        {"both, in order; the stated clean-up cause wins",
         dictation(History::failed("x"), std::nullopt, R::outputLimit, diskFull),
         {record(F::Feature::dictation, F::Stage::save, DiagnosticCause::plain(Reason::storage),
                 asrModel, F::Outcome::textInMemory),
          record(F::Feature::dictation, F::Stage::cleanup, diskFull, cleanupModel,
                 F::Outcome::textInMemory)}},
        {"unreportable clean-up cause gives nothing",
         dictation(History::saved(), std::nullopt, R::outputLimit,
                   DiagnosticCause::plain(Reason::expectedOutcome)),
         {}},
        {"saved and clean",
         dictation(History::saved(), std::nullopt, std::nullopt, std::nullopt),
         {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(dictationPartialFailures(c.output)), titles(c.expected)) << c.name;
        EXPECT_EQ(dictationPartialFailures(c.output), c.expected) << c.name;
    }
    // Without a provenance the clean-up record names no model.
    DictationPipelineOutput bare =
        dictation(History::saved(), std::nullopt, R::controlEcho, std::nullopt);
    bare.record.cleanupProvenance.reset();
    ASSERT_EQ(dictationPartialFailures(bare).size(), 1u);
    EXPECT_EQ(dictationPartialFailures(bare)[0].model(), F::Model::none);
}

MeetingAnalysisRecord meeting(MeetingTranscriptionStatus transcription,
                              MeetingSpeakerStatus speakers,
                              std::optional<MeetingStageFailure> recovery,
                              std::optional<MeetingStageFailure> speaker) {
    MeetingAnalysisRecord analysis;
    analysis.plan.asrModelID = asrModel;
    analysis.plan.diarizationModelID = diarizationModel;
    MeetingTranscript transcript;
    transcript.transcriptionStatus = transcription;
    transcript.speakerStatus = speakers;
    analysis.meetingTranscript = transcript;
    analysis.setRecoveryFailure(recovery);
    analysis.setSpeakerFailure(speaker);
    return analysis;
}

TEST(PartialFailureReports, MeetingRecords) {
    using T = MeetingTranscriptionStatus;
    using S = MeetingSpeakerStatus;
    const MeetingStageFailure recovered{diskFull, std::nullopt, MeetingAudioTrackKind::system};
    const MeetingStageFailure unreportable{cancelledTransfer, asrModel, std::nullopt};
    const MeetingStageFailure speakerNoModel{diskFull, std::nullopt,
                                             MeetingAudioTrackKind::microphone};
    struct Case {
        const char* name;
        MeetingAnalysisRecord analysis;
        std::vector<F> expected;
    };
    const Case cases[] = {
        {"complete and interrupted",
         meeting(T::complete, S::interrupted, std::nullopt, std::nullopt),
         {}},
        {"incomplete with a reportable recovery failure, model kept absent",
         meeting(T::incomplete, S::complete, recovered, std::nullopt),
         {record(F::Feature::meeting, F::Stage::recognize, diskFull, std::nullopt,
                 F::Outcome::partial, F::Track::system)}},
        {"incomplete with an unreportable recovery failure",
         meeting(T::incomplete, S::complete, unreportable, std::nullopt),
         {record(F::Feature::meeting, F::Stage::recognize,
                 DiagnosticCause::plain(Reason::incompleteTranscript), asrModel,
                 F::Outcome::partial)}},
        {"speakers failed without a stated failure",
         meeting(T::complete, S::failed, std::nullopt, std::nullopt),
         {record(F::Feature::meeting, F::Stage::speakers,
                 DiagnosticCause::plain(Reason::speakerAnalysisFailed), diarizationModel,
                 F::Outcome::partial)}},
        {"speakers failed, stated failure without model takes the plan's",
         meeting(T::complete, S::failed, std::nullopt, speakerNoModel),
         {record(F::Feature::meeting, F::Stage::speakers, diskFull, diarizationModel,
                 F::Outcome::partial, F::Track::microphone)}},
        {"speakers failed with an unreportable cause",
         meeting(T::complete, S::failed, std::nullopt, unreportable),
         {}},
        {"both, in order",
         meeting(T::incomplete, S::failed, std::nullopt, std::nullopt),
         {record(F::Feature::meeting, F::Stage::recognize,
                 DiagnosticCause::plain(Reason::incompleteTranscript), asrModel,
                 F::Outcome::partial),
          record(F::Feature::meeting, F::Stage::speakers,
                 DiagnosticCause::plain(Reason::speakerAnalysisFailed), diarizationModel,
                 F::Outcome::partial)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(meetingPartialFailures(c.analysis)), titles(c.expected)) << c.name;
        EXPECT_EQ(meetingPartialFailures(c.analysis), c.expected) << c.name;
    }
    MeetingAnalysisRecord noTranscript =
        meeting(T::incomplete, S::failed, std::nullopt, std::nullopt);
    noTranscript.meetingTranscript.reset();
    EXPECT_TRUE(meetingPartialFailures(noTranscript).empty());
}

TEST(PartialFailureReports, TrackRecordsInRawValueOrder) {
    struct Case {
        const char* name;
        MeetingTrackFailures health;
        std::vector<F> expected;
    };
    const Case cases[] = {
        {"two reasons without causes, sorted",
         {MeetingAudioTrackKind::system,
          {"vadFlushFailed", "asrChunkFailed"},
          std::nullopt,
          std::nullopt},
         {record(F::Feature::meeting, F::Stage::recognize,
                 DiagnosticCause::plain(Reason::asrFailure), std::nullopt, F::Outcome::partial,
                 F::Track::system),
          record(F::Feature::meeting, F::Stage::recognize,
                 DiagnosticCause::plain(Reason::vadFlushFailed), std::nullopt, F::Outcome::partial,
                 F::Track::system)}},
        {"only a switched microphone",
         {MeetingAudioTrackKind::microphone,
          {"microphoneSourceChanged"},
          std::nullopt,
          std::nullopt},
         {}},
        {"no transcript from speech, whatever its cause",
         {MeetingAudioTrackKind::microphone,
          {"speechProducedNoTranscript"},
          std::map<std::string, DiagnosticCause>{{"speechProducedNoTranscript", diskFull}},
          std::nullopt},
         {}},
        {"stated causes and models, one unreportable",
         {MeetingAudioTrackKind::microphone,
          {"modelPreparationFailed", "resultPersistenceFailed", "noFramesReceived"},
          std::map<std::string, DiagnosticCause>{{"resultPersistenceFailed", diskFull},
                                                 {"noFramesReceived", cancelledTransfer}},
          std::map<std::string, std::string>{{"modelPreparationFailed", asrModel}}},
         {record(F::Feature::meeting, F::Stage::recognize,
                 DiagnosticCause::plain(Reason::modelLoad), asrModel, F::Outcome::partial,
                 F::Track::microphone),
          record(F::Feature::meeting, F::Stage::recognize, diskFull, std::nullopt,
                 F::Outcome::partial, F::Track::microphone)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(titles(meetingTrackFailures(c.health)), titles(c.expected)) << c.name;
        EXPECT_EQ(meetingTrackFailures(c.health), c.expected) << c.name;
    }
}

TEST(PartialFailureReports, HandsRecordsInOrderOnlyWhenWired) {
    const auto output = dictation(History::failed("x"), std::nullopt,
                                  DictationCleanupFailureReason::repeatedText, std::nullopt);
    const MeetingTrackFailures health{
        MeetingAudioTrackKind::system, {"frameQueueOverflow"}, std::nullopt, std::nullopt};
    const auto analysis = meeting(MeetingTranscriptionStatus::incomplete,
                                  MeetingSpeakerStatus::complete, std::nullopt, std::nullopt);

    PartialFailureReports unwired;
    unwired.reportDictationPartialFailures(output); // nothing to observe, and nothing breaks
    unwired.reportMeetingPartialFailures(analysis);
    unwired.reportMeetingTrackFailures(health);

    std::vector<F> received;
    PartialFailureReports wired;
    wired.reportDiagnosticFailure = [&](const F& failure) { received.push_back(failure); };
    wired.reportDictationPartialFailures(output);
    wired.reportMeetingPartialFailures(analysis);
    wired.reportMeetingTrackFailures(health);

    std::vector<F> expected = dictationPartialFailures(output);
    for (const F& f : meetingPartialFailures(analysis))
        expected.push_back(f);
    for (const F& f : meetingTrackFailures(health))
        expected.push_back(f);
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(received, expected);
}

} // namespace
} // namespace vell

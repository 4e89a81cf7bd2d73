// The stop of a dictation and its processing run: the road choice (command capture, release
// checkpoint, progressive, whole recording), the common result tail, delivery into the focused
// application, the failure and cancellation exits, the closing clean-up, and the speculative
// analysis of the audio up to a key release.

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/DictationRoadDetail.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <filesystem>

namespace vell {

using PhaseCase = DictationPhase::Case;
using dictationroad::recordOn;

namespace {

constexpr double noticeDelay = 4;
constexpr double failureIdleDelay = 4;
constexpr std::string_view adapterUnavailableText =
    "The selected ASR adapter is unavailable. Your recording was preserved.";
constexpr std::string_view deliveryFailedText =
    "Couldn\u2019t insert or copy the transcript. Use Copy Latest Transcript to recover it.";

void removeQuietly(const std::optional<URL>& url) {
    if (!url) {
        return;
    }
    std::error_code ignored;
    std::filesystem::remove(url->path(), ignored);
}

std::string cleanupFallbackDetail(const std::string& cleanupModel,
                                  const DictationPipelineOutput& output) {
    const DictationRecord& record = output.record;
    const auto& provenance = *record.cleanupProvenance;
    const std::string& words =
        record.asrTranscript ? *record.asrTranscript : record.finalTranscript;
    return "model=" + cleanupModel + " outcome=" + std::string(rawValue(provenance.outcome)) +
           " reason=" +
           (output.cleanupFailureReason ? std::string(rawValue(*output.cleanupFailureReason))
                                        : std::string("unknown")) +
           " input_words=" + std::to_string(dictationroad::wordCount(words)) + " duration_ms=" +
           std::to_string(dictationroad::roundedMilliseconds(provenance.processingDuration));
}

bool isDispatched(TextInsertionResult outcome) {
    return outcome == TextInsertionResult::inserted ||
           outcome == TextInsertionResult::pasteDispatched ||
           outcome == TextInsertionResult::typingDispatched;
}

} // namespace

// What a stop freezes for its processing run.
struct AppModel::StopSnapshot {
    UUID runID;
    std::optional<SpeculativeDictationWork> speculativeWork;
    std::optional<TaskHandle<void>> speculativeDrain;
    std::shared_ptr<ProgressiveRecognizing> progressive;
    std::optional<TaskHandle<PinnedASRSession>> preparation;
    std::optional<TaskHandle<void>> cleanupPreparation;
    std::string modelID;
    VocabularyPolicy policy = VocabularyPolicy::disabled;
    DictionaryStrength strength = DictionaryStrength::balanced();
    std::optional<std::string> language;
    DictationStyle style = DictationStyle::none;
    std::shared_ptr<const SnippetExpander> snippets;
    std::shared_ptr<DictationCleanupEngine> cleanupEngine;
    std::string cleanupModelID;
    std::string cleanupModelRevision;
    std::optional<UUID> commandRequest;
    bool dictionaryReadFailed = false;
    bool autoInsert = false;
    // Whether the recording's audio is to be kept: the user's setting at the stop.
    bool retainAudio = true;
};

// What the processing run learns as it goes; shared with the delivery callback.
struct AppModel::RunState {
    std::string stage = "capture_stop";
    bool stopFailed = false;
    bool deliveryCalled = false;
    bool dispatched = false;
    std::optional<URL> checkpointToDiscard;
    std::optional<UUID> takenSpeculativeID;
};

// ---- The stop
// -------------------------------------------------------------------------------------

void AppModel::stopAndProcess() {
    const DictationServices& services = deps_.dictation;
    if (activeCommandCaptureID && commands) {
        commands->finishCapture(*activeCommandCaptureID);
    }
    recordDictationEvent("dictation_stop_requested",
                         "Capture finalization and local transcription requested.");
    stopMetering();
    StopSnapshot snapshot;
    snapshot.speculativeWork = takePendingFunctionReleaseTask();
    snapshot.speculativeDrain = speculativeDrainTask;
    detachAndSealActiveScreenVocabulary();
    snapshot.modelID = activeModelID.value_or(deps_.settings.selectedASRModelID.get());
    snapshot.policy = activeVocabularyPolicy;
    snapshot.strength = activeDictionaryStrength;
    snapshot.language = activeTranscriptionLanguage;
    snapshot.style = activeDictationStyle;
    snapshot.snippets = snippetExpander ? snippetExpander : std::make_shared<SnippetExpander>();
    snapshot.cleanupModelID = std::string(ModelManifestCatalog::dictationCleanupModelID);
    snapshot.cleanupModelRevision =
        services.modelRevision ? services.modelRevision(snapshot.cleanupModelID) : std::string();
    snapshot.cleanupEngine = cleanupEngine(snapshot.style);
    snapshot.dictionaryReadFailed = activeDictionaryReadFailed;
    snapshot.preparation = std::exchange(activeASRPreparationTask, std::nullopt);
    if (snapshot.preparation) {
        busyTaskCleared();
    }
    snapshot.progressive = std::exchange(activeProgressiveRecognition, nullptr);
    if (activeCleanupPreparationTask) {
        snapshot.cleanupPreparation = std::exchange(activeCleanupPreparationTask, std::nullopt);
        storage_->scheduleStorageWorkIfPossible(2);
    } else if (snapshot.preparation) {
        snapshot.cleanupPreparation =
            makeCleanupPreparationTask(snapshot.style, snapshot.preparation);
    }
    snapshot.commandRequest = activeCommandCaptureID;
    snapshot.autoInsert = activeAutoInsertEnabled;
    snapshot.retainAudio = deps_.settings.saveDictationAudio.get();
    clearActiveDictationContext(false);
    phase = DictationPhase::processing("Finalizing recording");
    snapshot.runID = UUID::random();
    dictationProcessingRunID = snapshot.runID;
    processingTask =
        spawn(deps_.main,
              [weak = weak_from_this(), snapshot = std::move(snapshot)]() mutable -> Task<void> {
                  return processRecording(weak, std::move(snapshot));
              });
    storage_->cancelStorageTasks();
}

bool AppModel::runIsCurrent(const UUID& runID) const {
    return dictationProcessingRunID == runID;
}

std::function<void(const PipelineProgress&)> AppModel::progressCallback(const UUID& runID) {
    return [weak = weak_from_this(), &main = deps_.main, runID](const PipelineProgress& progress) {
        main.schedule([weak, runID, progress] {
            if (const auto self = weak.lock()) {
                self->applyPipelineProgress(progress, runID);
            }
        });
    };
}

Task<void> AppModel::processRecording(std::weak_ptr<AppModel> weak, StopSnapshot snapshot) {
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    auto run = std::make_shared<RunState>();
    std::exception_ptr failure;
    try {
        co_await self->runRoads(snapshot, run);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        self->processingFailed(failure, snapshot, *run);
    }
    self->closeRun(snapshot, *run, failure);
}

Task<void> AppModel::runRoads(StopSnapshot& snapshot, std::shared_ptr<RunState> run) {
    const DictationServices& services = deps_.dictation;
    run->stage = "capture_stop";
    std::optional<CapturedAudioArtifact> recording;
    try {
        recording = co_await services.recorder->stop();
    } catch (...) {
        run->stopFailed = true;
        throw;
    }
    run->stage = "recognize";
    const auto asr = engine(snapshot.modelID);
    if (!asr) {
        throw VellError::modelUnavailable(std::string(adapterUnavailableText),
                                          DiagnosticCause(DiagnosticCause::Reason::configuration,
                                                          DiagnosticCause::Domain::none,
                                                          std::nullopt));
    }
    if (snapshot.speculativeDrain) {
        co_await snapshot.speculativeDrain->value();
        checkCancellation();
    }
    std::optional<PinnedASRSession> session;
    if (snapshot.preparation) {
        session = co_await snapshot.preparation->value();
    }
    // A run a newer stop or a cancellation has replaced shows nothing more.
    if (runIsCurrent(snapshot.runID)) {
        phase = DictationPhase::processing("Preparing transcription");
    }
    const auto progress = progressCallback(snapshot.runID);

    DictationRunRequest request;
    request.audio = *recording;
    request.engine = asr;
    request.vocabularyPolicy = snapshot.policy;
    request.dictionaryStrength = snapshot.strength;
    request.transcriptionLanguage = snapshot.language;
    request.preparedSession = session;
    request.progress = progress;

    std::optional<DictationPipelineOutput> output;
    if (snapshot.commandRequest) {
        if (snapshot.progressive) {
            request.recognizedTranscript = co_await snapshot.progressive->finish(*recording);
        }
        request.dictationStyle = DictationStyle::none;
        request.cleanupModelID = std::string(CleanupModelIDs::s1MiniMLX4Bit);
        request.snippets = std::make_shared<SnippetExpander>();
        output = co_await services.pipeline->analyze(std::move(request));
    } else {
        request.dictationStyle = snapshot.style;
        request.cleanupEngine = snapshot.cleanupEngine;
        request.cleanupPreparation = cleanupPreparationWaiter(snapshot.cleanupPreparation);
        request.cleanupModelID = snapshot.cleanupModelID;
        request.cleanupModelRevision = snapshot.cleanupModelRevision;
        request.snippets = snapshot.snippets;
        std::optional<DictationPipelineOutput> fromCheckpoint;
        if (snapshot.speculativeWork) {
            SpeculativeDictationWork work = std::move(*snapshot.speculativeWork);
            snapshot.speculativeWork.reset();
            run->takenSpeculativeID = work.id;
            const SpeculativeDictationResult result = co_await work.task.value();
            run->checkpointToDiscard = result.checkpointURL();
            checkCancellation();
            if (const auto* unavailable =
                    std::get_if<SpeculativeDictationResult::Unavailable>(&result.outcome)) {
                recordDictationEvent(
                    "dictation_speculation_fallback",
                    "The release checkpoint used canonical transcription instead: " +
                        unavailable->detail);
            } else {
                const auto& analyzed =
                    std::get<SpeculativeDictationResult::Analyzed>(result.outcome);
                CapturedAudioArtifact canonical = *recording;
                try {
                    canonical =
                        services.recorder->promoteCheckpoint(analyzed.checkpoint, *recording);
                } catch (const std::exception&) {
                    recordDictationEvent("dictation_checkpoint_promotion_fallback",
                                         "The release checkpoint could not become canonical; the "
                                         "finalized recording will keep the already analyzed "
                                         "transcript.");
                }
                fromCheckpoint =
                    co_await services.pipeline->commit(analyzed.output, canonical, progress);
            }
        }
        if (fromCheckpoint) {
            output = std::move(*fromCheckpoint);
        } else {
            if (snapshot.progressive) {
                request.recognizedTranscript = co_await snapshot.progressive->finish(*recording);
            }
            output = co_await services.pipeline->process(std::move(request));
        }
    }

    run->stage = "finalize";
    co_await resultTail(snapshot, run, std::move(*output));
}

Task<void> AppModel::resultTail(const StopSnapshot& snapshot, std::shared_ptr<RunState> run,
                                DictationPipelineOutput output) {
    checkCancellation();
    if (!runIsCurrent(snapshot.runID)) {
        throw CancellationError();
    }
    lastTranscript = output.finalText;
    lastTranscriptRecordID = output.record.id;
    if (reportDictationPartialFailures) {
        reportDictationPartialFailures(output);
    }
    const bool vocabularyFailed = recordVocabularyApplication(
        output.transcript.vocabularyApplication, "dictation_vocabulary_result");
    bool cleanupFellBack = false;
    if (output.record.cleanupProvenance &&
        output.record.cleanupProvenance->outcome != DictationCleanupOutcome::applied) {
        recordDictationEvent("dictation_cleanup_fallback",
                             cleanupFallbackDetail(snapshot.cleanupModelID, output));
        cleanupFellBack = true;
    }
    switch (output.historyPersistence.persistenceCase()) {
    case DictationHistoryPersistence::Case::notAttempted:
        break;
    case DictationHistoryPersistence::Case::saved:
        if (cleanupFellBack) {
            presentDictationStatusNotice(DictationStatusNotice::styleUnavailable, noticeDelay);
        } else if (snapshot.dictionaryReadFailed || vocabularyFailed) {
            presentDictationStatusNotice(DictationStatusNotice::dictionaryUnavailable, noticeDelay);
        }
        break;
    case DictationHistoryPersistence::Case::failed:
        recordDictationEvent("dictation_history_save_failed", output.historyPersistence.message());
        presentDictationStatusNotice(DictationStatusNotice::historyNotSaved, noticeDelay);
        break;
    }

    if (snapshot.commandRequest) {
        if (commands) {
            const DictationRecord& record = output.record;
            const std::string primary =
                record.asrTranscript ? *record.asrTranscript : record.finalTranscript;
            auto launcher = commands;
            co_await launcher->route(output.finalText, *snapshot.commandRequest,
                                     record.audioFileURL, primary);
        }
        if (runIsCurrent(snapshot.runID)) {
            activeCommandCaptureID.reset();
            phase = DictationPhase::idle();
        }
        co_return;
    }
    co_await deliver(snapshot, run, std::move(output));
}

Task<void> AppModel::deliver(const StopSnapshot& snapshot, std::shared_ptr<RunState> run,
                             DictationPipelineOutput output) {
    const auto inserter = deps_.dictation.textInserter;
    std::optional<TextInsertionTarget> target;
    if (snapshot.autoInsert) {
        target = inserter->captureTarget();
    }
    const UUID revision = lastTranscriptRevision;
    const UUID runID = snapshot.runID;
    std::function<void()> dispatched = [weak = weak_from_this(), runID, run] {
        const auto self = weak.lock();
        if (!self || !self->runIsCurrent(runID)) {
            return;
        }
        run->dispatched = true;
        self->phase = DictationPhase::idle();
        self->recordDictationEvent(
            "dictation_delivery_dispatched",
            "The next dictation was enabled while delivery cleanup continued.");
    };
    run->deliveryCalled = true;
    run->stage = "deliver";
    const TextDeliveryResult result = co_await inserter->deliver(
        output.finalText, snapshot.autoInsert, std::move(target), std::move(dispatched));
    std::string trace;
    if (deps_.dictation.deliveryTrace) {
        trace = deps_.dictation.deliveryTrace();
    } else if (auto* textInserter = dynamic_cast<TextInserter*>(inserter.get())) {
        trace = textInserter->trace().diagnosticValue();
    }

    DictationDeliveryFeedback feedback;
    feedback.outcome = result.outcome;
    feedback.reason = result.reason;
    feedback.clipboard = result.clipboard;
    feedback.operation =
        run->dispatched && result.clipboard == TextDeliveryClipboardDisposition::failed
            ? DictationDeliveryFeedback::Operation::clipboardCleanup
            : DictationDeliveryFeedback::Operation::delivery;
    recordDictationEvent("dictation_delivery_result", "delivery_id=" + runID.uuidString() + " " +
                                                          feedback.diagnosticDetail() + " " +
                                                          trace);
    if (lastTranscriptRevision == revision) {
        lastDictationDelivery = feedback;
    }
    checkCancellation();
    if (!runIsCurrent(runID)) {
        throw CancellationError();
    }
    const auto report = [this](DiagnosticCause::Reason reason, DiagnosticFailure::Outcome outcome) {
        if (reportDiagnosticFailure) {
            reportDiagnosticFailure(DiagnosticFailure(DiagnosticFailure::Feature::dictation,
                                                      DiagnosticFailure::Stage::deliver,
                                                      DiagnosticCause::plain(reason), std::nullopt,
                                                      outcome, DiagnosticFailure::Track::none));
        }
    };
    const bool saved =
        output.historyPersistence.persistenceCase() == DictationHistoryPersistence::Case::saved;
    if (run->dispatched &&
        (result.outcome == TextInsertionResult::failed ||
         (isDispatched(result.outcome) &&
          (result.clipboard == TextDeliveryClipboardDisposition::failed ||
           result.clipboard == TextDeliveryClipboardDisposition::transcriptCopy)))) {
        report(DiagnosticCause::Reason::clipboardRestoreFailed,
               DiagnosticFailure::Outcome::recovered);
    }
    switch (result.outcome) {
    case TextInsertionResult::inserted:
    case TextInsertionResult::pasteDispatched:
    case TextInsertionResult::typingDispatched:
        if (!run->dispatched) {
            phase = DictationPhase::idle();
        }
        break;
    case TextInsertionResult::deliveryUnconfirmed:
        phase = DictationPhase::idle();
        if (!dictationStatusNotice.get()) {
            presentDictationStatusNotice(DictationStatusNotice::deliveryUnconfirmed, 6);
        }
        break;
    case TextInsertionResult::copiedOnly:
        phase = DictationPhase::succeeded(std::string(DictationPhase::copiedToClipboard));
        scheduleIdle(2.2);
        break;
    case TextInsertionResult::failed:
        if (run->dispatched) {
            recordDictationEvent("dictation_delivery_cleanup_failed",
                                 "Post-dispatch clipboard cleanup failed; the active capture "
                                 "state was preserved.");
        } else {
            report(DiagnosticCause::Reason::textDeliveryFailed,
                   saved ? DiagnosticFailure::Outcome::transcriptSaved
                         : DiagnosticFailure::Outcome::recordingRetained);
            phase = DictationPhase::failed(std::string(deliveryFailedText));
            scheduleIdle(failureIdleDelay);
        }
        break;
    }
    if (!saved) {
        co_return;
    }
    if (output.finalText.find_first_not_of(" \t\n\r\f\v") != std::string::npos) {
        if (attributionDictationSaved) {
            attributionDictationSaved();
        }
        if (recordFeatureUse) {
            recordFeatureUse("dictation");
            if (output.record.cleanupProvenance &&
                output.record.cleanupProvenance->outcome == DictationCleanupOutcome::applied) {
                recordFeatureUse("styles");
            }
        }
    }
    AudioStorageFinalization finalization{
        AudioStorageFinalization::Dictation{output.record, snapshot.retainAudio}};
    storage_->enqueueAudioStorageFinalization(std::move(finalization));
    if (const auto reload = deps_.features.reloadHistory) {
        co_await reload();
    }
    if (const auto reload = deps_.features.reloadDictationStatistics) {
        co_await reload();
    }
}

bool AppModel::recordVocabularyApplication(const std::optional<VocabularyApplication>& application,
                                           std::string_view diagnosticKind) {
    if (!application) {
        return false;
    }
    const VocabularyPlan& plan = application->plan;
    using dictationroad::shortestDecimal;
    std::string detail =
        "model=" + plan.modelID + " mechanism=" + std::string(rawValue(plan.mechanism)) +
        " state=" + std::string(rawValue(application->state)) +
        " revision=" + plan.dictionaryRevision + " terms=" + std::to_string(plan.termCount) +
        " prepare=" + shortestDecimal(plan.preparationDuration) +
        " inference=" + shortestDecimal(application->timing.inferenceDuration) +
        " rescore=" + shortestDecimal(application->timing.rescoringDuration);
    if (application->message) {
        detail += " message=" + *application->message;
    }
    recordDictationEvent(diagnosticKind, detail);
    if (application->state != VocabularyApplicationState::failed) {
        return false;
    }
    if (application->failedResourceModelID && deps_.dictation.reportOptionalResourceFailure) {
        deps_.dictation.reportOptionalResourceFailure(
            *application->failedResourceModelID,
            application->message.value_or("Vocabulary resource loading failed."));
    }
    return true;
}

// ---- Failures and the end of every run
// ---------------------------------------------------------------

void AppModel::processingFailed(const std::exception_ptr& error, const StopSnapshot& snapshot,
                                const RunState& run) {
    const bool current = runIsCurrent(snapshot.runID);
    if (isCancellation(error)) {
        if (current && !run.dispatched) {
            if (snapshot.commandRequest && commands) {
                commands->captureFailed("Command cancelled. Nothing has run.",
                                        *snapshot.commandRequest);
            }
            phase = DictationPhase::idle();
        }
        return;
    }
    std::string reason = "unclassified";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        const auto* vellError = dynamic_cast<const VellError*>(&caught);
        const auto errorCase = vellError ? std::optional(vellError->errorCase()) : std::nullopt;
        if (errorCase == VellError::Case::recordingTooShort) {
            reason = "recording_too_short";
        } else if (errorCase == VellError::Case::noSpeechDetected) {
            reason = "no_speech";
        } else if (errorCase == VellError::Case::emptyTranscript) {
            reason = "empty_transcript";
        } else if (const auto cause = classifyFailure(caught)) {
            reason = std::string(rawValue(cause->reason()));
        }
        reportProcessingFailure(error, caught, snapshot, run, reason, current);
        return;
    } catch (...) {
    }
    const std::runtime_error unknown("The dictation could not be processed.");
    reportProcessingFailure(error, unknown, snapshot, run, reason, current);
}

void AppModel::reportProcessingFailure(const std::exception_ptr& error,
                                       const std::exception& caught, const StopSnapshot& snapshot,
                                       const RunState& run, const std::string& reason,
                                       bool current) {
    recordDictationEvent("dictation_processing_failed", "run_id=" + snapshot.runID.uuidString() +
                                                            " stage=" + run.stage +
                                                            " reason=" + reason);
    const bool preserved = !run.stopFailed;
    if (const auto cause = AppFailureClassifier::cause(error); cause && reportDiagnosticFailure) {
        reportDiagnosticFailure(DiagnosticFailure(
            DiagnosticFailure::Feature::dictation,
            preserved ? DiagnosticFailure::Stage::recognize : DiagnosticFailure::Stage::finalize,
            *cause,
            preserved ? std::optional<std::string>(deps_.settings.selectedASRModelID.get())
                      : std::nullopt,
            preserved ? DiagnosticFailure::Outcome::recordingRetained
                      : DiagnosticFailure::Outcome::failed,
            DiagnosticFailure::Track::none));
    }
    if (const auto* vellError = dynamic_cast<const VellError*>(&caught);
        vellError && vellError->vocabularyFailure()) {
        const auto& failure = *vellError->vocabularyFailure();
        recordDictationEvent(
            "dictation_vocabulary_failure",
            "model=" + failure.modelID + " mechanism=" + std::string(rawValue(failure.mechanism)) +
                " revision=" + failure.dictionaryRevision + " reason=" + failure.reason);
    }
    if (!current || run.dispatched) {
        return;
    }
    const std::string message = captureFailureMessage(caught, preserved);
    if (!snapshot.commandRequest) {
        phase = DictationPhase::failed(message);
        scheduleIdle(failureIdleDelay);
        return;
    }
    if (commands) {
        commands->captureFailed(message, *snapshot.commandRequest);
    }
    phase = DictationPhase::idle();
}

void AppModel::closeRun(const StopSnapshot& snapshot, const RunState& run,
                        const std::exception_ptr& failure) {
    if (snapshot.progressive) {
        const bool discard = !failure || run.deliveryCalled || isCancellation(failure);
        drainProgressiveRecognition(snapshot.progressive, discard);
    }
    removeQuietly(run.checkpointToDiscard);
    if (snapshot.speculativeWork) {
        drainSpeculativeDictation(*snapshot.speculativeWork);
    } else if (run.takenSpeculativeID) {
        completeSpeculativeWork(*run.takenSpeculativeID);
    }
    if (runIsCurrent(snapshot.runID)) {
        dictationProcessingRunID.reset();
        if (snapshot.commandRequest && activeCommandCaptureID == snapshot.commandRequest) {
            activeCommandCaptureID.reset();
        }
        clearProcessingTask(false);
    }
    if (snapshot.cleanupEngine) {
        scheduleCleanupResourceRelease(snapshot.cleanupModelID, snapshot.cleanupEngine);
    }
}

// ---- Speculative recognition of the release checkpoint
// --------------------------------------------

void AppModel::setActiveSpeculativeWorkID(std::optional<UUID> id) {
    const bool was = activeSpeculativeWorkID.has_value();
    activeSpeculativeWorkID = id;
    if (!was && id) {
        storage_->cancelStorageTasks();
    } else if (was && !id) {
        storage_->scheduleStorageWorkIfPossible(2);
    }
    refreshASRModelSelectionAvailability();
}

void AppModel::beginSpeculativeDictationIfPossible(const UUID& releaseID) {
    if (pendingFunctionReleaseID != releaseID || phase.get().phaseCase() != PhaseCase::recording) {
        return;
    }
    stopMetering();
    phase = DictationPhase::processing("Finalizing recording");
    if (activeSpeculativeWorkID) {
        return;
    }
    const std::string modelID = activeModelID.value_or(deps_.settings.selectedASRModelID.get());
    auto asr = engine(modelID);
    if (!asr) {
        return;
    }
    DictationRunRequest request;
    request.engine = std::move(asr);
    request.vocabularyPolicy = activeVocabularyPolicy;
    request.dictionaryStrength = activeDictionaryStrength;
    request.transcriptionLanguage = activeTranscriptionLanguage;
    request.dictationStyle = activeDictationStyle;
    request.snippets = snippetExpander ? snippetExpander : std::make_shared<SnippetExpander>();
    request.cleanupModelID = std::string(ModelManifestCatalog::dictationCleanupModelID);
    request.cleanupModelRevision = deps_.dictation.modelRevision
                                       ? deps_.dictation.modelRevision(request.cleanupModelID)
                                       : std::string();
    request.cleanupEngine = cleanupEngine(activeDictationStyle);
    request.progress = [](const PipelineProgress&) {};
    std::optional<TaskHandle<PinnedASRSession>> sessionTask = activeASRPreparationTask;
    bool choiceOpen = false;
    if (activeScreenVocabularyPreparation &&
        !activeScreenVocabularyPreparation->sessionChoiceResolver()->terminalChoice()) {
        choiceOpen = true;
        sessionTask = activeScreenSavedFallbackTask ? activeScreenSavedFallbackTask
                                                    : activeASRPreparationTask;
    }
    std::optional<TaskHandle<void>> cleanupPreparation = activeCleanupPreparationTask;
    if (!cleanupPreparation && sessionTask) {
        cleanupPreparation = makeCleanupPreparationTask(activeDictationStyle, sessionTask);
    }
    request.cleanupPreparation = cleanupPreparationWaiter(cleanupPreparation);
    setActiveSpeculativeWorkID(releaseID);
    speculativeDictationTask = spawn(
        deps_.main,
        [self = shared_from_this(), recorder = deps_.dictation.recorder,
         pipeline = deps_.dictation.pipeline, sessionTask, choiceOpen,
         progressive = activeProgressiveRecognition,
         request]() mutable -> Task<SpeculativeDictationResult> {
            std::optional<CapturedAudioArtifact> checkpoint;
            std::exception_ptr failure;
            try {
                checkpoint = co_await recorder->checkpointForSpeculativeTranscription();
                if (sessionTask) {
                    request.preparedSession = co_await sessionTask->value();
                }
                if (progressive && choiceOpen) {
                    co_await progressive->cancel(false);
                } else if (progressive) {
                    request.recognizedTranscript = co_await progressive->finish(*checkpoint);
                }
                request.audio = *checkpoint;
                auto cleanup = request.cleanupEngine;
                const std::string cleanupModel = request.cleanupModelID;
                DictationPipelineOutput output = co_await pipeline->analyze(std::move(request));
                SpeculativeDictationResult analyzed{
                    SpeculativeDictationResult::Analyzed{*checkpoint, std::move(output)}};
                if (cleanup) {
                    self->scheduleCleanupResourceRelease(cleanupModel, cleanup);
                }
                co_return analyzed;
            } catch (...) {
                failure = std::current_exception();
            }
            std::optional<URL> checkpointURL;
            if (checkpoint) {
                checkpointURL = checkpoint->fileURL;
            }
            SpeculativeDictationResult unavailable{SpeculativeDictationResult::Unavailable{
                checkpointURL, SpeculativeDictationResult::unavailableDetail(
                                   dictationroad::errorTypeName(failure))}};
            if (request.cleanupEngine) {
                self->scheduleCleanupResourceRelease(request.cleanupModelID, request.cleanupEngine);
            }
            co_return unavailable;
        });
}

void AppModel::drainSpeculativeDictation(SpeculativeDictationWork work) {
    speculativeDrainID = work.id;
    speculativeDrainTask = spawn(deps_.main, [weak = weak_from_this(), work]() -> Task<void> {
        const SpeculativeDictationResult result = co_await work.task.value();
        removeQuietly(result.checkpointURL());
        const auto self = weak.lock();
        if (!self || self->speculativeDrainID != work.id) {
            co_return;
        }
        self->completeSpeculativeWork(work.id);
        self->speculativeDrainID.reset();
        self->speculativeDrainTask.reset();
        self->busyTaskCleared();
        if (self->cleanupEngineResidence) {
            self->scheduleCleanupResourceRelease(self->cleanupEngineResidence->modelID,
                                                 self->cleanupEngineResidence->engine);
        } else {
            self->cleanupPressureEvictionPending = false;
        }
    });
    storage_->cancelStorageTasks();
}

void AppModel::completeSpeculativeWork(const UUID& id) {
    if (activeSpeculativeWorkID == id) {
        setActiveSpeculativeWorkID(std::nullopt);
    }
}

} // namespace vell

// The dictation road of the app model: the activation inputs and the Fn/Globe gesture, the start
// of a recording, the stop and its processing run with its roads, delivery, failures, the
// speculative analysis of the release checkpoint, and the status notices and idle return.

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/DictationRoadDetail.hpp"
#include "VellScreenContext/Provider/SessionVocabularyResolver.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/RecognitionTuning.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"

#include <cmath>
#include <filesystem>

namespace vell {

using Mode = FunctionDictationGesture::Mode;
using Action = FunctionDictationGesture::Action;
using PhaseCase = DictationPhase::Case;
using dictationroad::recordOn;

namespace {

constexpr double failureIdleDelay = 4;
constexpr double storageDelayAfterBusyWork = 2;
constexpr double meterInterval = 0.05;

bool meetingBlocksDictation(const MeetingCapturePhase& phase) {
    const auto c = phase.phaseCase();
    return c == MeetingCapturePhase::Case::recording ||
           c == MeetingCapturePhase::Case::requestingPermissions ||
           c == MeetingCapturePhase::Case::saving;
}

bool isBusy(PhaseCase c) {
    return c == PhaseCase::processing || c == PhaseCase::arming || c == PhaseCase::recording;
}

} // namespace

// ---- Small helpers
// --------------------------------------------------------------------------------

double AppModel::uptime() const {
    return timerClock()->now();
}

std::shared_ptr<Clock> AppModel::timerClock() const {
    return deps_.continuousClock ? deps_.continuousClock : deps_.clock;
}

void AppModel::recordDictationEvent(std::string_view kind, std::string_view detail) const {
    recordOn(deps_.recordEvent, kind, detail);
}

// ---- Activation (Fn/Globe, shortcuts, toggles, Escape and Return) ------------------------------

void AppModel::activationPressed() {
    if (meetingBlocksDictation(meetingPhase.get())) {
        return;
    }
    const bool pushToTalkUsesFunction = deps_.settings.pushToTalkShortcut.get().usesFunctionKey();
    const bool handsFreeUsesFunction = deps_.settings.recordingShortcut.get().usesFunctionKey();
    if (!pushToTalkUsesFunction && !handsFreeUsesFunction) {
        return;
    }
    if (activeCommandCaptureID) {
        return;
    }
    if (activationIsHeld) {
        if (functionDictationGesture.mode() != Mode::locked) {
            return;
        }
        activationIsHeld = false;
        recordDictationEvent(
            "dictation_activation_recovered",
            "A fresh Fn/Globe press recovered a missing release during locked dictation.");
    }
    activationIsHeld = true;
    if (functionDictationGesture.mode() == Mode::idle) {
        functionDictationGesture.configure(pushToTalkUsesFunction, handsFreeUsesFunction);
    }
    handleFunctionDictationAction(functionDictationGesture.press(uptime()));
}

void AppModel::activationReleased() {
    if (!deps_.settings.pushToTalkShortcut.get().usesFunctionKey() &&
        !deps_.settings.recordingShortcut.get().usesFunctionKey()) {
        return;
    }
    activationIsHeld = false;
    if (activeCommandCaptureID) {
        return;
    }
    handleFunctionDictationAction(functionDictationGesture.release(uptime()));
}

void AppModel::takeAndDrainPendingRelease() {
    if (auto work = takePendingFunctionReleaseTask()) {
        drainSpeculativeDictation(std::move(*work));
    }
}

void AppModel::cancelPendingReleaseTimer() {
    if (pendingFunctionReleaseTask) {
        pendingFunctionReleaseTask->cancel();
        pendingFunctionReleaseTask.reset();
    }
}

void AppModel::handleFunctionDictationAction(FunctionDictationGesture::Action action) {
    const PhaseCase current = phase.get().phaseCase();
    switch (action) {
    case Action::none:
        return;
    case Action::beginPushToTalk:
        if (isBusy(current)) {
            functionDictationGesture.reset();
        } else {
            beginRecording(true, true, Mode::pushToTalk, true);
        }
        return;
    case Action::beginLockedRecording:
        if (isBusy(current)) {
            functionDictationGesture.reset();
        } else {
            takeAndDrainPendingRelease();
            beginRecording(false, true, Mode::locked, false);
        }
        return;
    case Action::waitForSecondPress:
        scheduleFunctionReleaseAfterDoubleTapWindow();
        return;
    case Action::lockRecording:
        lockFunctionDictation();
        return;
    case Action::finishPushToTalk:
    case Action::finishLockedRecording:
        cancelPendingReleaseTimer();
        finishFunctionDictation();
        return;
    }
}

void AppModel::lockFunctionDictation() {
    cancelPendingReleaseTimer();
    const PhaseCase current = phase.get().phaseCase();
    const bool canLock = current == PhaseCase::arming || current == PhaseCase::recording ||
                         (current == PhaseCase::processing && pendingFunctionReleaseID);
    takeAndDrainPendingRelease();
    if (!canLock) {
        functionDictationGesture.reset();
        dictationActivationMode = Mode::idle;
        return;
    }
    dictationActivationMode = Mode::locked;
    if (current != PhaseCase::arming) {
        phase = DictationPhase::recording();
        startMetering();
    }
    recordDictationEvent("dictation_activation_locked",
                         "Fn/Globe double-tap locked microphone capture open.");
}

void AppModel::scheduleFunctionReleaseAfterDoubleTapWindow() {
    takeAndDrainPendingRelease();
    const UUID releaseID = UUID::random();
    pendingFunctionReleaseID = releaseID;
    beginSpeculativeDictationIfPossible(releaseID);
    // Whole milliseconds, truncated, as the timer is set.
    const double interval = std::floor(functionDictationGesture.doubleTapInterval() * 1000) / 1000;
    pendingFunctionReleaseTask =
        spawn(deps_.main,
              [weak = weak_from_this(), clock = timerClock(), releaseID, interval]() -> Task<void> {
                  const bool slept = co_await dictationroad::sleepUnlessCancelled(clock, interval);
                  if (!slept) {
                      co_return;
                  }
                  const auto self = weak.lock();
                  if (!self || self->pendingFunctionReleaseID != releaseID) {
                      co_return;
                  }
                  self->pendingFunctionReleaseTask.reset();
                  self->handleFunctionDictationAction(
                      self->functionDictationGesture.doubleTapWindowElapsed(self->uptime()));
              });
}

std::optional<AppModel::SpeculativeDictationWork> AppModel::takePendingFunctionReleaseTask() {
    cancelPendingReleaseTimer();
    pendingFunctionReleaseID.reset();
    std::optional<SpeculativeDictationWork> work;
    if (speculativeDictationTask && activeSpeculativeWorkID) {
        work = SpeculativeDictationWork{*activeSpeculativeWorkID, *speculativeDictationTask};
    }
    speculativeDictationTask.reset();
    return work;
}

void AppModel::finishFunctionDictation() {
    const PhaseCase current = phase.get().phaseCase();
    if (current == PhaseCase::recording ||
        (current == PhaseCase::processing && pendingFunctionReleaseID)) {
        stopAndProcess();
        return;
    }
    if (current == PhaseCase::arming) {
        recordingStartupRunID.reset();
        clearRecordingStartupTask(true);
        if (deps_.dictation.recorder) {
            deps_.dictation.recorder->cancel();
        }
        clearActiveDictationContext(true);
        phase = DictationPhase::idle();
        return;
    }
    clearActiveDictationContext(true);
}

void AppModel::clearRecordingStartupTask(bool cancel) {
    if (recordingStartupTask) {
        if (cancel) {
            recordingStartupTask->cancel();
        }
        recordingStartupTask.reset();
        busyTaskCleared();
    }
}

void AppModel::clearProcessingTask(bool cancel) {
    if (processingTask) {
        if (cancel) {
            processingTask->cancel();
        }
        processingTask.reset();
        busyTaskCleared();
    }
}

void AppModel::busyTaskCleared() {
    storage_->scheduleStorageWorkIfPossible(storageDelayAfterBusyWork);
    refreshASRModelSelectionAvailability();
}

void AppModel::pushToTalkShortcutPressed() {
    if (activationIsHeld || isBusy(phase.get().phaseCase())) {
        return;
    }
    activationIsHeld = true;
    functionDictationGesture.reset();
    beginRecording(true, true, Mode::pushToTalk, false);
}

void AppModel::pushToTalkShortcutReleased() {
    if (!activationIsHeld) {
        return;
    }
    activationIsHeld = false;
    if (dictationActivationMode.get() == Mode::pushToTalk) {
        finishFunctionDictation();
    }
}

void AppModel::toggleDictation(bool autoInsert) {
    switch (phase.get().phaseCase()) {
    case PhaseCase::processing:
    case PhaseCase::arming:
        return;
    case PhaseCase::recording:
        stopAndProcess();
        return;
    case PhaseCase::idle:
    case PhaseCase::succeeded:
    case PhaseCase::failed:
        functionDictationGesture.reset();
        beginRecording(false, autoInsert, Mode::locked, false);
        return;
    }
}

void AppModel::toggleCommandCapture() {
    const PhaseCase current = phase.get().phaseCase();
    if (activeCommandCaptureID && current == PhaseCase::recording) {
        stopAndProcess();
        return;
    }
    if (isBusy(current) || meetingPhase.get().phaseCase() == MeetingCapturePhase::Case::recording ||
        isTerminating || !commands) {
        return;
    }
    const auto request = commands->beginCapture();
    if (!request) {
        return;
    }
    activeCommandCaptureID = *request;
    functionDictationGesture.reset();
    beginRecording(false, false, Mode::locked, false);
}

Task<void> AppModel::toggleCommandCaptureFromHotkey() {
    const auto& binding = deps_.settings.commandShortcut.get().keyboardShortcut();
    const bool usesFunctionModifier =
        binding && binding->modifiers.contains(ActivationModifiers::function);
    if (usesFunctionModifier && activationIsHeld &&
        functionDictationGesture.mode() == Mode::pushToTalk && !activeCommandCaptureID) {
        if (dictationActivationMode.get() == Mode::pushToTalk) {
            const auto startup = recordingStartupTask;
            cancelDictation();
            if (startup) {
                try {
                    co_await startup->value();
                } catch (const std::exception&) {
                    // Only its end matters here.
                }
            }
        } else {
            activationIsHeld = false;
            functionDictationGesture.reset();
        }
        dismissDictationStatusNotice();
    }
    toggleCommandCapture();
}

void AppModel::cancelDictation() {
    if (commands) {
        commands->cancel();
    }
    activeCommandCaptureID.reset();
    finishVoiceNoteAfterStartup = false;
    activationIsHeld = false;
    cancelPendingReleaseTimer();
    functionDictationGesture.reset();
    recordingStartupRunID.reset();
    clearRecordingStartupTask(true);
    dictationProcessingRunID.reset();
    clearProcessingTask(true);
    for (const auto* task : {&diarizationTask, &analysisTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    if (deps_.dictation.recorder) {
        deps_.dictation.recorder->cancel();
    }
    stopMetering();
    clearActiveDictationContext(true);
    activeVoiceNoteID.reset();
    noteCaptureOwnsRecordingUI = false;
    phase = DictationPhase::idle();
    if (deps_.dictation.beginPendingCleanupModelRepairIfPossible) {
        deps_.dictation.beginPendingCleanupModelRepairIfPossible();
    }
}

bool AppModel::cancelDictationIfRecording() {
    if (commands && commands->state() != DictationCommandCapture::State::idle) {
        const auto state = commands->state();
        if (state == DictationCommandCapture::State::running ||
            state == DictationCommandCapture::State::performing || commands->modalWindowIsOpen()) {
            return false;
        }
        cancelDictation();
        return true;
    }
    const PhaseCase current = phase.get().phaseCase();
    if (current == PhaseCase::arming || current == PhaseCase::recording) {
        recordDictationEvent("dictation_cancelled_with_escape",
                             "Escape cancelled the active dictation without processing it.");
        cancelDictation();
        return true;
    }
    return false;
}

bool AppModel::finishLockedFunctionDictationIfRecording() {
    const PhaseCase current = phase.get().phaseCase();
    if (activeCommandCaptureID && current == PhaseCase::recording) {
        stopAndProcess();
        return true;
    }
    if ((current != PhaseCase::arming && current != PhaseCase::recording) ||
        functionDictationGesture.mode() != Mode::locked) {
        return false;
    }
    recordDictationEvent("dictation_submitted_with_return",
                         "Return finished the Fn/Globe double-tap locked dictation.");
    handleFunctionDictationAction(functionDictationGesture.finishLockedRecording());
    return true;
}

// ---- Level meter ------------------------------------------------------------------------------

void AppModel::startMetering() {
    stopMetering();
    meterTimer = spawn(deps_.main, [weak = weak_from_this(), clock = timerClock()]() -> Task<void> {
        for (;;) {
            const bool slept = co_await dictationroad::sleepUnlessCancelled(clock, meterInterval);
            if (!slept) {
                co_return;
            }
            const auto self = weak.lock();
            if (!self) {
                co_return;
            }
            self->meterTick();
        }
    });
}

void AppModel::meterTick() {
    const float level =
        deps_.dictation.recorder ? deps_.dictation.recorder->normalizedLevel() : 0.0F;
    if (!(level > 0) && !meterHasValidSample) {
        return;
    }
    meterHasValidSample = true;
    const float shown = audioMeter.level();
    // The capsule meter's attack and release rates.
    const double rate = level > shown ? 45.0 : 12.0;
    const double step = 1.0 - std::exp(-rate * meterInterval);
    audioMeter.update(static_cast<float>(shown + (level - shown) * step));
}

void AppModel::stopMetering() {
    if (meterTimer) {
        meterTimer->cancel();
        meterTimer.reset();
    }
    meterHasValidSample = false;
    audioMeter.update(0);
}

// ---- The end of every dictation ---------------------------------------------------------------

void AppModel::clearActiveDictationContext(bool scheduleCleanupRelease) {
    if (activeCommandCaptureID && scheduleCleanupRelease && commands) {
        commands->cancel();
    }
    activeCommandCaptureID.reset();
    if (auto progressive = std::exchange(activeProgressiveRecognition, nullptr)) {
        drainProgressiveRecognition(std::move(progressive), true);
    }
    const bool hadCleanupPreparation = activeCleanupPreparationTask.has_value();
    takeAndDrainPendingRelease();
    functionDictationGesture.reset();
    dictationActivationMode = Mode::idle;
    activeModelID.reset();
    activeVocabularyPolicy = VocabularyPolicy::disabled;
    activeDictionaryStrength = DictionaryStrength::balanced();
    activeTranscriptionLanguage = "English";
    activeDictationStyle = DictationStyle::none;
    activeDictionarySnapshot = DictionarySnapshot::empty();
    activeDictionaryReadFailed = false;
    if (activeASRPreparationTask) {
        activeASRPreparationTask->cancel();
        activeASRPreparationTask.reset();
        busyTaskCleared();
    }
    detachAndSealActiveScreenVocabulary();
    if (hadCleanupPreparation) {
        activeCleanupPreparationTask.reset();
        storage_->scheduleStorageWorkIfPossible(storageDelayAfterBusyWork);
    }
    activeAutoInsertEnabled = false;
    if (hadCleanupPreparation && scheduleCleanupRelease) {
        if (cleanupEngineResidence) {
            scheduleCleanupResourceRelease(cleanupEngineResidence->modelID,
                                           cleanupEngineResidence->engine);
        } else {
            cleanupPressureEvictionPending = false;
        }
    }
}

// ---- Status notices, copy feedback and idle return ----------------------------------------------

void AppModel::presentDictationStatusNotice(DictationStatusNotice notice, double dismissAfter) {
    if (dictationStatusDismissalTask) {
        dictationStatusDismissalTask->cancel();
    }
    if (phase.get().phaseCase() == PhaseCase::failed) {
        phase = DictationPhase::idle();
    }
    dictationStatusNotice = notice;
    dictationStatusDismissalTask = spawn(
        deps_.main,
        [weak = weak_from_this(), clock = timerClock(), notice, dismissAfter]() -> Task<void> {
            const bool slept = co_await dictationroad::sleepUnlessCancelled(clock, dismissAfter);
            if (!slept) {
                co_return;
            }
            const auto self = weak.lock();
            if (self && self->dictationStatusNotice.get() == notice) {
                self->dictationStatusNotice = std::nullopt;
                self->dictationStatusDismissalTask.reset();
            }
        });
}

void AppModel::dismissDictationStatusNotice() {
    if (dictationStatusDismissalTask) {
        dictationStatusDismissalTask->cancel();
        dictationStatusDismissalTask.reset();
    }
    dictationStatusNotice = std::nullopt;
}

void AppModel::scheduleIdle(double after) {
    if (idleTransitionTask) {
        idleTransitionTask->cancel();
    }
    idleTransitionTask = spawn(deps_.main,
                               [weak = weak_from_this(), clock = timerClock(),
                                expected = phase.get(), after]() -> Task<void> {
                                   const bool slept =
                                       co_await dictationroad::sleepUnlessCancelled(clock, after);
                                   if (!slept) {
                                       co_return;
                                   }
                                   const auto self = weak.lock();
                                   if (self && self->phase.get() == expected) {
                                       self->phase = DictationPhase::idle();
                                       self->idleTransitionTask.reset();
                                   }
                               });
}

void AppModel::copyTranscript(const std::string& text) {
    if (text.empty() || !deps_.dictation.textInserter) {
        return;
    }
    const TextInsertionResult written = deps_.dictation.textInserter->copyToClipboard(text);
    const TextInsertionResult result = written == TextInsertionResult::copiedOnly
                                           ? TextInsertionResult::copiedOnly
                                           : TextInsertionResult::failed;
    if (text == lastTranscript.get()) {
        lastTranscriptRevision = UUID::random();
        lastDictationDelivery = DictationDeliveryFeedback{
            result, std::nullopt, DictationDeliveryFeedback::Operation::copy,
            TextDeliveryClipboardDisposition::untouched};
    }
    showCopyFeedback(result, "Couldn\u2019t copy the transcript. Try copying it again.");
}

void AppModel::showCopyFeedback(TextInsertionResult result, const std::string& failure) {
    if (isBusy(phase.get().phaseCase()) || meetingBlocksDictation(meetingPhase.get()) ||
        noteCaptureOwnsRecordingUI.get() ||
        (commands && commands->state() != DictationCommandCapture::State::idle)) {
        return;
    }
    dismissDictationStatusNotice();
    if (result == TextInsertionResult::copiedOnly) {
        phase = DictationPhase::succeeded(std::string(DictationPhase::copiedToClipboard));
        scheduleIdle(2.2);
    } else {
        phase = DictationPhase::failed(failure);
        scheduleIdle(failureIdleDelay);
    }
}

void AppModel::previewHUD() {
    if (isBusy(phase.get().phaseCase())) {
        return;
    }
    phase = DictationPhase::processing("Floating bar preview");
    scheduleIdle(8);
}

// ---- Progress, drains and the screen vocabulary ------------------------------------------------

void AppModel::applyPipelineProgress(const PipelineProgress& progress,
                                     const UUID& processingRunID) {
    if (dictationProcessingRunID != processingRunID) {
        return;
    }
    switch (progress.progressCase()) {
    case PipelineProgress::Case::preparingModel: {
        if (!progress.preparation()) {
            return;
        }
        const ModelPreparationProgress& preparation = *progress.preparation();
        modelProgress = preparation;
        auto readiness = modelReadiness.get();
        readiness[activeModelID.value_or(deps_.settings.selectedASRModelID.get())] =
            EngineReadiness::preparing(preparation);
        modelReadiness = std::move(readiness);
        phase = DictationPhase::processing(preparation.message);
        return;
    }
    case PipelineProgress::Case::cleaning:
        phase = DictationPhase::processing("Applying style");
        return;
    case PipelineProgress::Case::validatingAudio:
        phase = DictationPhase::processing("Checking audio");
        return;
    case PipelineProgress::Case::transcribing:
        phase = DictationPhase::processing("Transcribing");
        return;
    case PipelineProgress::Case::saving:
        phase = DictationPhase::processing("Saving");
        return;
    }
}

void AppModel::drainProgressiveRecognition(std::shared_ptr<ProgressiveRecognizing> recognition,
                                           bool discardAudio) {
    const std::optional<TaskHandle<void>> previous = progressiveDrainTask;
    const UUID drainID = UUID::random();
    progressiveDrainID = drainID;
    const bool wasIdle = !progressiveDrainTask;
    progressiveDrainTask =
        spawn(deps_.main,
              [weak = weak_from_this(), previous, recognition = std::move(recognition),
               discardAudio, drainID]() -> Task<void> {
                  if (previous) {
                      try {
                          co_await previous->value();
                      } catch (const std::exception&) {
                          // A failed earlier drain does not hold this one up.
                      }
                  }
                  try {
                      co_await recognition->cancel(discardAudio);
                  } catch (const std::exception&) {
                      // Nothing more can be done for a recognition that will not stop cleanly.
                  }
                  const auto self = weak.lock();
                  if (self && self->progressiveDrainID == drainID) {
                      self->progressiveDrainID.reset();
                      self->progressiveDrainTask.reset();
                      self->busyTaskCleared();
                  }
              });
    if (wasIdle) {
        storage_->cancelStorageTasks();
    }
}

void AppModel::detachAndSealActiveScreenVocabulary() {
    auto context = std::exchange(activeScreenVocabularyPreparation, nullptr);
    activeScreenSavedFallbackTask.reset();
    if (context) {
        context->seal();
    }
}

std::shared_ptr<ScreenVocabularyPreparationContext>
AppModel::beginScreenVocabularyResolution(bool enabled) {
    detachAndSealActiveScreenVocabulary();
    auto resolver = std::make_shared<SessionVocabularyResolver>(
        enabled ? std::nullopt
                : std::optional(ScreenContextResult::empty(ScreenContextState::disabled)));
    auto context = std::make_shared<ScreenVocabularyPreparationContext>(
        std::make_shared<dictationroad::ScreenVocabularySealer>(resolver),
        std::make_shared<PreparedASRSessionChoiceResolver>(!enabled));
    activeScreenVocabularyPreparation = context;
    if (!enabled) {
        return context;
    }
    const auto& services = deps_.dictation;
    std::optional<ScreenContextTarget> target;
    if (services.captureFrontmostTarget) {
        target = services.captureFrontmostTarget();
    }
    context->track(spawn(
        deps_.main,
        [weak = weak_from_this(), provider = services.screenContextProvider, resolver, target,
         language = deps_.settings.transcriptionLanguage.get()]() -> Task<void> {
            const ScreenContextResult result = co_await provider->vocabulary(target, language);
            resolver->submit(result);
            if (const auto self = weak.lock()) {
                self->recordDictationEvent("screen_vocabulary_result",
                                           dictationroad::screenVocabularyDetail(target, result));
            }
        }));
    return context;
}

} // namespace vell

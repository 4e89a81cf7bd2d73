// The dictation road from the start of a recording to the end of its processing run: admission
// and the start task, recognition engines and sessions, the clean-up model's residency, the stop
// and its roads, delivery, failures, and the speculative analysis of the release checkpoint.

#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/AppModel/DictationRoadDetail.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Dictation/ASRSessionConfiguration.hpp"
#include "VellCore/Dictation/RecognitionTuning.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellCore/Protocols/ASREngine.hpp"
#include "VellCore/Protocols/DiarizationEngine.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/TextDelivery/TextInserter.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellPipeline/Serial/SerialASRSession.hpp"
#include "VellScreenContext/Provider/SessionVocabularyResolver.hpp"

#include <fmt/format.h>

#include <filesystem>

namespace vell {

using Mode = FunctionDictationGesture::Mode;
using PhaseCase = DictationPhase::Case;
using dictationroad::recordOn;

namespace {

constexpr double noticeDelay = 4;
constexpr double storageDelayAfterBusyWork = 2;
constexpr std::string_view adapterUnavailableText =
    "The selected ASR adapter is unavailable. Your recording was preserved.";

VellError adapterUnavailable() {
    return VellError::modelUnavailable(std::string(adapterUnavailableText),
                                       DiagnosticCause(DiagnosticCause::Reason::configuration,
                                                       DiagnosticCause::Domain::none,
                                                       std::nullopt));
}

std::string cleanupModelID() {
    return std::string(ModelManifestCatalog::dictationCleanupModelID);
}

std::function<void(const ModelPreparationProgress&)> ignoreProgress() {
    return [](const ModelPreparationProgress&) {};
}

void releaseInBackground(MainExecutor& main, std::shared_ptr<ModelResourceReleasing> engine) {
    if (engine) {
        detail::releaseEngine(main, std::move(engine));
    }
}

} // namespace

// What a dictation start fixes before its task runs.
struct AppModel::StartContext {
    UUID runID;
    std::vector<std::string> applicationTerms;
    std::string modelID;
    std::string language;
    VocabularyPolicy policy = VocabularyPolicy::disabled;
    DictionaryStrength strength = DictionaryStrength::balanced();
    DictationStyle effectiveStyle = DictationStyle::none;
    bool autoInsert = false;
    std::optional<TaskHandle<void>> interruption;
    std::shared_ptr<ScreenVocabularyPreparationContext> screenVocabulary;
    bool requiresHeldActivation = false;
    bool rescueCheckpoint = false;
    bool commandCapture = false;
};

// ---- Starting a recording -----------------------------------------------------------------------

void AppModel::beginRecording(bool requireHeldActivation, bool autoInsertRequested,
                              FunctionDictationGesture::Mode activationMode,
                              bool allowsFunctionReleaseRescue) {
    if (phase.get().isBusy()) {
        return;
    }
    if (commands) {
        const auto state = commands->state();
        if (state == DictationCommandCapture::State::running ||
            state == DictationCommandCapture::State::performing || commands->isSaving()) {
            return;
        }
        if (!activeCommandCaptureID && state != DictationCommandCapture::State::idle) {
            return;
        }
    }
    if (!activeCommandCaptureID && recordUsageMilestone) {
        recordUsageMilestone("app_dictation_requested");
    }
    const auto meeting = meetingPhase.get().phaseCase();
    if (meeting == MeetingCapturePhase::Case::recording ||
        meeting == MeetingCapturePhase::Case::requestingPermissions ||
        meeting == MeetingCapturePhase::Case::saving) {
        presentDictationStatusNotice(DictationStatusNotice::meetingCaptureActive, noticeDelay);
        recordDictationEvent("dictation_start_refused", "reason=meeting_capture_active");
        return;
    }

    const DictationServices& services = deps_.dictation;
    AppSettings& settings = deps_.settings;
    StartContext context;
    context.commandCapture = activeCommandCaptureID.has_value();
    context.autoInsert = autoInsertRequested && settings.autoInsertEnabled.get();
    const std::optional<std::string> frontmost = services.frontmostExternalApplication
                                                     ? services.frontmostExternalApplication()
                                                     : std::nullopt;
    context.modelID = settings.selectedASRModelID.get();
    context.language = settings.transcriptionLanguage.get();
    std::vector<std::string> phrases;
    if (context.commandCapture && commands) {
        phrases = commands->recognitionPhrases();
        context.applicationTerms = commands->recognitionApplicationTerms();
    }
    if (!phrases.empty() || !context.applicationTerms.empty()) {
        context.policy = VocabularyPolicy::automatic;
    } else {
        context.policy = services.dictationVocabularyPolicy ? services.dictationVocabularyPolicy()
                                                            : settings.vocabularyPolicy.get();
    }
    context.strength = settings.dictionaryStrength.get();
    const bool cleanupInstalled =
        services.isModelInstalled && services.isModelInstalled(cleanupModelID());
    std::optional<std::string_view> destination;
    if (frontmost) {
        destination = *frontmost;
    }
    context.effectiveStyle =
        context.commandCapture
            ? DictationStyle::none
            : settings.dictationStyleRules()
                  .resolve(destination, std::string_view(context.language), cleanupInstalled)
                  .effective;
    const bool screenVocabulary =
        !context.commandCapture && settings.screenContextVocabularyEnabled.get() &&
        services.screenContextProvider && services.supportsScreenVocabulary &&
        services.supportsScreenVocabulary(context.modelID);
    context.screenVocabulary = beginScreenVocabularyResolution(screenVocabulary);
    if (services.interruptDeferredTranscription) {
        context.interruption = services.interruptDeferredTranscription();
    }
    dismissDictationStatusNotice();
    dictationActivationMode = activationMode;
    phase = DictationPhase::arming();
    context.requiresHeldActivation = requireHeldActivation;
    context.rescueCheckpoint = allowsFunctionReleaseRescue &&
                               settings.recordingShortcut.get().usesFunctionKey() &&
                               !activeSpeculativeWorkID;
    context.runID = UUID::random();
    recordingStartupRunID = context.runID;
    recordingStartupTask =
        spawn(deps_.main, [weak = weak_from_this(), context = std::move(context)]() -> Task<void> {
            return startRecording(weak, context);
        });
    storage_->cancelStorageTasks();
}

bool AppModel::startIsCurrent(const UUID& runID) const {
    return recordingStartupRunID == runID && !isCancelled();
}

Task<void> AppModel::startRecording(std::weak_ptr<AppModel> weak, StartContext context) {
    // The final step, whichever way the start ends: only the current start clears its slots.
    struct FinalStep {
        std::weak_ptr<AppModel> weak;
        UUID runID;
        ~FinalStep() {
            if (const auto self = weak.lock(); self && self->recordingStartupRunID == runID) {
                self->recordingStartupRunID.reset();
                self->clearRecordingStartupTask(false);
            }
        }
    } finalStep{weak, context.runID};

    auto self = weak.lock();
    if (!self || !self->startIsCurrent(context.runID)) {
        co_return;
    }
    DictionaryCapture dictionary;
    if (self->deps_.dictation.dictionarySnapshotForCapture) {
        auto read = self->deps_.dictation.dictionarySnapshotForCapture;
        self.reset();
        dictionary = co_await read();
        self = weak.lock();
    }
    if (!self || !self->startIsCurrent(context.runID)) {
        co_return;
    }
    bool admitted = true;
    if (self->deps_.dictation.captureGateAdmits) {
        auto gate = self->deps_.dictation.captureGateAdmits;
        self.reset();
        admitted = co_await gate(context.modelID, context.language);
        self = weak.lock();
    }
    if (!self) {
        co_return;
    }
    if (!admitted) {
        // The gate has shown why. A start a newer dictation has replaced leaves that one's
        // context alone.
        if (self->startIsCurrent(context.runID)) {
            self->clearActiveDictationContext(true);
            // A gate that showed nothing must not leave the panel arming for ever.
            if (self->phase.get().phaseCase() == PhaseCase::arming) {
                self->phase = DictationPhase::idle();
            }
        }
        co_return;
    }
    if (!self->startIsCurrent(context.runID)) {
        co_return;
    }
    for (const auto* task : {&self->diarizationTask, &self->analysisTask}) {
        if (*task) {
            (*task)->cancel();
        }
    }
    self->activeModelID = context.modelID;
    self->activeVocabularyPolicy = context.policy;
    self->activeDictionaryStrength = context.strength;
    self->activeTranscriptionLanguage = context.language;
    self->activeDictationStyle = context.effectiveStyle;
    self->activeDictionarySnapshot = dictionary.snapshot;
    self->activeDictionaryReadFailed = dictionary.readFailed;
    self->activeAutoInsertEnabled = context.autoInsert;
    const TaskHandle<PinnedASRSession> preparation = self->makeASRPreparationTask(
        context.modelID, context.interruption, dictionary.snapshot, context.policy,
        context.strength, context.language, context.applicationTerms, context.screenVocabulary);
    self->activeASRPreparationTask = preparation;
    self->storage_->cancelStorageTasks();
    self->startProgressiveRecognition(context, dictionary.snapshot, preparation);
    self->recordDictationEvent("dictation_begin_requested",
                               "Microphone permission and capture startup requested.");

    bool granted = true;
    if (self->deps_.permissionClient.requestMicrophone) {
        auto request = self->deps_.permissionClient.requestMicrophone;
        self.reset();
        granted = co_await request();
        self = weak.lock();
        if (!self) {
            co_return;
        }
        self->refreshPermissions();
    }
    if (!self->startIsCurrent(context.runID)) {
        co_return;
    }
    if (!granted) {
        self->clearActiveDictationContext(true);
        self->phase = DictationPhase::failed(std::string(microphonePermissionText()));
        co_return;
    }
    if (context.requiresHeldActivation && !self->activationIsHeld &&
        self->dictationActivationMode.get() != Mode::locked && !self->pendingFunctionReleaseTask) {
        self->clearActiveDictationContext(true);
        self->phase = DictationPhase::idle();
        co_return;
    }

    const auto recorder = self->deps_.dictation.recorder;
    const auto device = self->deps_.settings.selectedMicrophoneUID.get();
    DictationRecording::SampleHandler handler;
    if (auto progressive = self->activeProgressiveRecognition) {
        handler = [progressive](const CapturedPCMFrame& frame) { progressive->receive(frame); };
    }
    self.reset();
    std::exception_ptr failure;
    bool started = false;
    try {
        co_await recorder->start(device, std::move(handler), context.rescueCheckpoint);
        started = true;
        checkCancellation();
    } catch (...) {
        failure = std::current_exception();
    }
    self = weak.lock();
    if (!self) {
        if (started) {
            recorder->cancel();
        }
        co_return;
    }
    if (failure && isCancellation(failure)) {
        if (started) {
            recorder->cancel();
        }
        if (self->recordingStartupRunID == context.runID) {
            self->phase = DictationPhase::idle();
        }
        co_return;
    }
    if (failure) {
        self->recorderStartFailed(failure, context.runID);
        co_return;
    }
    if (!self->startIsCurrent(context.runID)) {
        recorder->cancel();
        co_return;
    }
    self->phase = DictationPhase::recording();
    self->activeCleanupPreparationTask =
        self->makeCleanupPreparationTask(self->activeDictationStyle, preparation);
    if (self->activeCleanupPreparationTask) {
        self->storage_->cancelStorageTasks();
    }
    if (!context.commandCapture && self->recordUsageMilestone) {
        self->recordUsageMilestone("app_dictation_started");
    }
    if (!self->pendingFunctionReleaseID) {
        self->startMetering();
    } else {
        self->beginSpeculativeDictationIfPossible(*self->pendingFunctionReleaseID);
    }
    self->recordDictationEvent("microphone_start_ready", "Dictation microphone capture started.");
    if (context.autoInsert && self->deps_.dictation.textInserter) {
        self->deps_.dictation.textInserter->captureTarget();
    }
}

std::string_view AppModel::microphonePermissionText() {
    return "Microphone permission is required. Open Vell One Permissions to continue.";
}

void AppModel::recorderStartFailed(const std::exception_ptr& failure, const UUID& runID) {
    const bool current = recordingStartupRunID == runID;
    const auto cause = AppFailureClassifier::cause(failure);
    if (cause && reportDiagnosticFailure) {
        const bool microphone =
            AppFailureClassifier::microphoneCaptureReasons().contains(cause->reason());
        reportDiagnosticFailure(DiagnosticFailure(
            DiagnosticFailure::Feature::dictation, DiagnosticFailure::Stage::capture, *cause,
            std::nullopt, DiagnosticFailure::Outcome::failed,
            microphone ? DiagnosticFailure::Track::microphone : DiagnosticFailure::Track::none));
    }
    std::string description = "unknown error";
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        description = error.what();
        if (current) {
            clearActiveDictationContext(true);
            phase = DictationPhase::failed(captureFailureMessage(error, false));
        }
    } catch (...) {
        if (current) {
            clearActiveDictationContext(true);
            phase = DictationPhase::failed(description);
        }
    }
    recordDictationEvent("microphone_start_failed",
                         (current ? "Dictation microphone capture failed to start: "
                                  : "Superseded dictation startup failed: ") +
                             description);
}

void AppModel::startProgressiveRecognition(const StartContext& context,
                                           const DictionarySnapshot& dictionary,
                                           const TaskHandle<PinnedASRSession>& preparation) {
    const auto& make = deps_.dictation.makeProgressiveRecognition;
    if (!make || !RecognitionTuning::dictationProfile(context.modelID)) {
        return;
    }
    auto asr = engine(context.modelID);
    if (!asr) {
        return;
    }
    ProgressiveRecognitionRequest request;
    request.modelID = context.modelID;
    request.engine = std::move(asr);
    request.preparedSession = activeScreenSavedFallbackTask.value_or(preparation);
    request.recognitionSession = [screen = context.screenVocabulary,
                                  preparation]() -> Task<PinnedASRSession> {
        if (screen) {
            screen->seal();
        }
        co_return co_await preparation.value();
    };
    request.dictionary = dictionary;
    request.vocabularyPolicy = context.policy;
    request.dictionaryStrength = context.strength;
    request.language = context.language;
    request.logMetrics = [log = deps_.recordEvent](const std::string& detail) {
        recordOn(log, "dictation_progressive_recognition", detail);
    };
    activeProgressiveRecognition = make(std::move(request));
}

// ---- Recognition engines and sessions
// -------------------------------------------------------------

std::shared_ptr<ASREngine> AppModel::engine(const std::string& modelID) {
    const auto folder = [this](std::string_view id) -> OptionalFolder {
        return deps_.dictation.modelFolder ? deps_.dictation.modelFolder(std::string(id))
                                           : std::nullopt;
    };
    const std::function<std::shared_ptr<ASREngine>()> make = [&]() -> std::shared_ptr<ASREngine> {
        if (!deps_.asrEngineFactory) {
            return nullptr;
        }
        return deps_.asrEngineFactory(modelID, folder(modelID),
                                      folder(VocabularyModelIDs::parakeetCTC110MBooster),
                                      folder(VocabularyModelIDs::parakeetV2TurboBiasJoint));
    };
    return residentEngine(asrEngineResidence, modelID, make, deps_.main);
}

Task<PinnedASRSession>
AppModel::preparePinnedASRSession(std::shared_ptr<ASREngine> asr, DictionarySnapshot dictionary,
                                  VocabularyInputSnapshot input, VocabularyPolicy policy,
                                  DictionaryStrength strength, std::string language) {
    ASRSessionConfiguration configuration(std::move(input), policy, strength, std::move(language));
    auto session = co_await asr->prepareSession(std::move(configuration), ignoreProgress());
    checkCancellation();
    PinnedASRSession pinned;
    pinned.dictionary = std::move(dictionary);
    pinned.dictionaryStrength = strength;
    pinned.session = std::make_shared<SerialASRSession>(std::move(session));
    co_return pinned;
}

TaskHandle<PinnedASRSession> AppModel::makeASRPreparationTask(
    const std::string& modelID, std::optional<TaskHandle<void>> after,
    DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
    DictionaryStrength dictionaryStrength, std::string transcriptionLanguage,
    std::vector<std::string> applicationTerms,
    std::shared_ptr<ScreenVocabularyPreparationContext> screenVocabulary) {
    const std::optional<TaskHandle<void>> drain = progressiveDrainTask;
    auto saved = spawn(
        deps_.main,
        [weak = weak_from_this(), modelID, after, drain, dictionary, vocabularyPolicy,
         dictionaryStrength, transcriptionLanguage, applicationTerms]() -> Task<PinnedASRSession> {
            for (const auto& wait : {after, drain}) {
                if (wait) {
                    try {
                        co_await wait->value();
                    } catch (const std::exception&) {
                        // Only the end of the earlier work matters.
                    }
                }
            }
            checkCancellation();
            auto self = weak.lock();
            if (!self) {
                throw CancellationError();
            }
            self->deferredASRInterruptionTask.reset();
            auto asr = self->engine(modelID);
            if (!asr) {
                throw adapterUnavailable();
            }
            self.reset();
            if (!applicationTerms.empty()) {
                std::vector<EphemeralVocabularyTerm> terms;
                std::int64_t rank = 0;
                for (const auto& term : applicationTerms) {
                    terms.push_back(EphemeralVocabularyTerm{term, rank++});
                }
                VocabularyInputSnapshot input(dictionary, {}, ScreenContextState::disabled,
                                              std::move(terms));
                std::optional<PinnedASRSession> withTerms;
                std::exception_ptr termsFailure;
                try {
                    withTerms = co_await preparePinnedASRSession(
                        asr, dictionary, std::move(input), vocabularyPolicy, dictionaryStrength,
                        transcriptionLanguage);
                } catch (...) {
                    termsFailure = std::current_exception();
                }
                if (termsFailure && isCancellation(termsFailure)) {
                    std::rethrow_exception(termsFailure);
                }
                if (withTerms && !withTerms->session->vocabularyPreparationFailed()) {
                    co_return *withTerms;
                }
            }
            std::exception_ptr failure;
            std::optional<PinnedASRSession> pinned;
            try {
                checkCancellation();
                pinned = co_await preparePinnedASRSession(
                    asr, dictionary, VocabularyInputSnapshot::savedDictionaryOnly(dictionary),
                    vocabularyPolicy, dictionaryStrength, transcriptionLanguage);
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                if (const auto again = weak.lock(); again &&
                                                    again->deps_.dictation.recordASRLoadFailure &&
                                                    !isCancellation(failure)) {
                    again->deps_.dictation.recordASRLoadFailure(modelID, failure);
                }
                std::rethrow_exception(failure);
            }
            co_return *pinned;
        });
    if (!screenVocabulary) {
        return saved;
    }
    activeScreenSavedFallbackTask = saved;
    const auto sealer = std::dynamic_pointer_cast<dictationroad::ScreenVocabularySealer>(
        screenVocabulary->vocabularyResolver());
    if (sealer && !screenVocabulary->sessionChoiceResolver()->terminalChoice()) {
        screenVocabulary->track(spawn(
            deps_.main,
            [weak = weak_from_this(), resolver = sealer->resolver(),
             choice = screenVocabulary->sessionChoiceResolver(), saved, modelID, dictionary,
             vocabularyPolicy, dictionaryStrength, transcriptionLanguage]() -> Task<void> {
                // Any road but a good screen-enhanced session settles on the saved dictionary.
                const auto savedDictionary = [&choice] {
                    choice->finish(PreparedASRSessionChoice::savedDictionary());
                };
                const ScreenContextResult result = co_await resolver->resolve();
                if (result.state != ScreenContextState::ready || result.terms.empty()) {
                    savedDictionary();
                    co_return;
                }
                bool savedReady = true;
                try {
                    co_await saved.value();
                } catch (const std::exception&) {
                    savedReady = false;
                }
                auto self = weak.lock();
                auto asr = self && savedReady && !isCancelled() ? self->engine(modelID) : nullptr;
                self.reset();
                if (!asr) {
                    savedDictionary();
                    co_return;
                }
                VocabularyInputSnapshot input(dictionary, result.terms, result.state, {});
                std::optional<PinnedASRSession> pinned;
                try {
                    pinned = co_await preparePinnedASRSession(asr, dictionary, std::move(input),
                                                              vocabularyPolicy, dictionaryStrength,
                                                              transcriptionLanguage);
                } catch (const std::exception&) {
                    pinned.reset();
                }
                if (!pinned || isCancelled() || pinned->session->vocabularyPreparationFailed()) {
                    savedDictionary();
                    co_return;
                }
                PreparedASRSessionChoice enhanced;
                enhanced.screenEnhanced = std::move(*pinned);
                choice->finish(std::move(enhanced));
            }));
    }
    // The chooser: the screen-enhanced session when the screen read gave one, else the saved
    // dictionary's. Cancelling it cancels the saved preparation and seals the context.
    return spawn(deps_.main, [screenVocabulary, saved]() -> Task<PinnedASRSession> {
        const auto registration = onCancel([screenVocabulary, saved] {
            saved.cancel();
            screenVocabulary->seal();
        });
        const PreparedASRSessionChoice choice =
            co_await screenVocabulary->sessionChoiceResolver()->resolve();
        checkCancellation();
        if (choice.screenEnhanced) {
            co_return *choice.screenEnhanced;
        }
        co_return co_await saved.value();
    });
}

// ---- The clean-up model
// ----------------------------------------------------------------------------

std::shared_ptr<DictationCleanupEngine> AppModel::cleanupEngine(DictationStyle style) {
    if (style == DictationStyle::none) {
        return nullptr;
    }
    const std::string modelID = cleanupModelID();
    if (!deps_.dictation.isModelInstalled || !deps_.dictation.isModelInstalled(modelID)) {
        return nullptr;
    }
    if (cleanupModelRepairInFlight) {
        return nullptr;
    }
    if (cleanupUnloadTask) {
        cleanupUnloadTask->cancel();
        cleanupUnloadTask.reset();
    }
    if (cleanupEngineResidence && cleanupEngineResidence->modelID == modelID) {
        return cleanupEngineResidence->engine;
    }
    std::filesystem::path folder;
    if (const auto packaged =
            deps_.dictation.modelFolder ? deps_.dictation.modelFolder(modelID) : std::nullopt) {
        folder = *packaged;
    } else {
        folder = std::filesystem::path("language") /
                 std::string(ModelManifestCatalog::dictationCleanupInstallDirectoryName);
    }
    auto made = deps_.cleanupEngineFactory ? deps_.cleanupEngineFactory(modelID, folder) : nullptr;
    if (!made) {
        return nullptr;
    }
    auto replaced = cleanupEngineResidence ? cleanupEngineResidence->engine : nullptr;
    cleanupEngineResidence = CleanupEngineResidence{modelID, made, std::nullopt};
    if (replaced && replaced != made) {
        releaseInBackground(deps_.main, replaced);
    }
    return made;
}

std::optional<TaskHandle<void>>
AppModel::makeCleanupPreparationTask(DictationStyle style,
                                     std::optional<TaskHandle<PinnedASRSession>> after) {
    auto cleanup = cleanupEngine(style);
    if (!cleanup) {
        return std::nullopt;
    }
    if (auto& existing = cleanupEngineResidence->preparation) {
        const bool governed =
            std::dynamic_pointer_cast<ManagedLanguageModelResidency>(cleanup) != nullptr;
        if (existing->isRunning || !governed) {
            return existing->task;
        }
    }
    const UUID preparationID = UUID::random();
    const std::string modelID = cleanupEngineResidence->modelID;
    auto task = spawn(deps_.main, [after, cleanup]() -> Task<void> {
        if (after) {
            co_await after->value();
        }
        checkCancellation();
        std::exception_ptr failure;
        try {
            co_await cleanup->prepare(ignoreProgress());
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (isCancellation(failure)) {
                std::rethrow_exception(failure);
            }
            throw CleanupModelPreparationError();
        }
    });
    if (!cleanupEngineResidence || cleanupEngineResidence->modelID != modelID) {
        task.cancel();
        return std::nullopt;
    }
    cleanupEngineResidence->preparation = CleanupEnginePreparation{preparationID, task, true};
    spawn(deps_.main, [weak = weak_from_this(), task, preparationID, modelID]() -> Task<void> {
        std::exception_ptr failure;
        try {
            co_await task.value();
        } catch (...) {
            failure = std::current_exception();
        }
        const auto self = weak.lock();
        if (!self) {
            co_return;
        }
        auto& residence = self->cleanupEngineResidence;
        if (!residence || residence->modelID != modelID || !residence->preparation ||
            residence->preparation->id != preparationID) {
            co_return;
        }
        if (failure) {
            residence->preparation.reset();
            bool loadFailed = false;
            try {
                std::rethrow_exception(failure);
            } catch (const CleanupModelPreparationError&) {
                loadFailed = true;
            } catch (...) {
            }
            if (loadFailed) {
                self->repairCleanupModelAfterLoadFailure(residence->modelID, residence->engine);
            }
        } else {
            residence->preparation->isRunning = false;
        }
        self->storage_->scheduleStorageWorkIfPossible(storageDelayAfterBusyWork);
        if (self->cleanupPressureEvictionPending || !self->hasConfiguredStyledDictationRule()) {
            self->releaseCleanupResourcesNowIfIdle();
        }
    });
    return task;
}

std::function<Task<void>()>
AppModel::cleanupPreparationWaiter(const std::optional<TaskHandle<void>>& task) {
    if (!task) {
        return {};
    }
    return [task = *task]() -> Task<void> { co_await task.value(); };
}

void AppModel::repairCleanupModelAfterLoadFailure(std::string modelID,
                                                  std::shared_ptr<DictationCleanupEngine> cleanup) {
    if (cleanupUnloadTask) {
        cleanupUnloadTask->cancel();
        cleanupUnloadTask.reset();
    }
    cleanupEngineResidence.reset();
    cleanupPressureEvictionPending = false;
    cleanupModelRepairInFlight = true;
    cleanupModelRepairObservedBusy = false;
    releaseInBackground(deps_.main, cleanup);
    pendingCleanupModelRepairID = modelID;
    recordDictationEvent("dictation_cleanup_model_load_failed",
                         "model=" + modelID + " class=runtimeLoad repair=scheduled");
    if (deps_.dictation.beginPendingCleanupModelRepairIfPossible) {
        deps_.dictation.beginPendingCleanupModelRepairIfPossible();
    }
}

bool AppModel::hasConfiguredStyledDictationRule() const {
    if (deps_.settings.dictationStyle.get() != DictationStyle::none) {
        return true;
    }
    for (const auto& rule : deps_.settings.appDictationStyleOverrides.get()) {
        if (rule.style != DictationStyle::none) {
            return true;
        }
    }
    return false;
}

bool AppModel::isCleanupEngineInUse() const {
    return activeDictationStyle != DictationStyle::none || activeCleanupPreparationTask ||
           (cleanupEngineResidence && cleanupEngineResidence->preparation &&
            cleanupEngineResidence->preparation->isRunning) ||
           dictationProcessingRunID || speculativeDictationTask || speculativeDrainTask;
}

void AppModel::releaseCleanupResourcesNowIfIdle() {
    if (cleanupUnloadTask) {
        cleanupUnloadTask->cancel();
        cleanupUnloadTask.reset();
    }
    if (!cleanupEngineResidence) {
        cleanupPressureEvictionPending = false;
        return;
    }
    if (isCleanupEngineInUse()) {
        return;
    }
    auto released = cleanupEngineResidence->engine;
    cleanupEngineResidence.reset();
    cleanupPressureEvictionPending = false;
    releaseInBackground(deps_.main, released);
}

void AppModel::scheduleCleanupResourceRelease(
    const std::string& modelID, const std::shared_ptr<DictationCleanupEngine>& cleanup) {
    if (cleanupUnloadTask) {
        cleanupUnloadTask->cancel();
        cleanupUnloadTask.reset();
    }
    if (!cleanupEngineResidence || cleanupEngineResidence->modelID != modelID) {
        return;
    }
    if (cleanupPressureEvictionPending || !hasConfiguredStyledDictationRule()) {
        releaseCleanupResourcesNowIfIdle();
        return;
    }
    if (std::dynamic_pointer_cast<ManagedLanguageModelResidency>(cleanup)) {
        return;
    }
    cleanupUnloadTask =
        spawn(deps_.main,
              [weak = weak_from_this(), clock = timerClock(), delay = deps_.cleanupIdleUnloadDelay,
               modelID, cleanup]() -> Task<void> {
                  const bool slept = co_await dictationroad::sleepUnlessCancelled(clock, delay);
                  if (!slept) {
                      co_return;
                  }
                  const auto self = weak.lock();
                  if (!self || !self->cleanupEngineResidence ||
                      self->cleanupEngineResidence->modelID != modelID) {
                      co_return;
                  }
                  self->cleanupUnloadTask.reset();
                  if (self->isCleanupEngineInUse()) {
                      co_return;
                  }
                  self->cleanupEngineResidence.reset();
                  co_await cleanup->releaseResources();
              });
}

void AppModel::releaseOptionalModelResourcesForMemoryPressure() {
    if (deps_.dictation.languageModelMemoryPressure) {
        deps_.dictation.languageModelMemoryPressure();
    }
    cleanupPressureEvictionPending = true;
    releaseCleanupResourcesNowIfIdle();
    if (diarizationEngineResidence && !diarizationTask && !analysisTask) {
        spawn(deps_.main,
              [weak = weak_from_this(), residence = *diarizationEngineResidence]() -> Task<void> {
                  co_await residence.engine->releaseResources();
                  const auto self = weak.lock();
                  if (self && self->diarizationEngineResidence &&
                      self->diarizationEngineResidence->modelID == residence.modelID) {
                      auto readiness = self->diarizationReadiness.get();
                      readiness[residence.modelID] = EngineReadiness::notPrepared();
                      self->diarizationReadiness = std::move(readiness);
                      self->diarizationProgress = std::nullopt;
                  }
              });
    }
    if (!asrEngineResidence) {
        return;
    }
    const std::string& modelID = asrEngineResidence->modelID;
    const bool large = modelID == ASRModelIDs::qwen3ASROnePoint7BMLX8Bit ||
                       modelID == ASRModelIDs::cohereTranscribeMLX5Bit;
    const auto asks = [](const std::function<bool()>& hook) { return hook && hook(); };
    if (!large || asks(deps_.features.foregroundSpeechWorkPreventsDeferredTranscription) ||
        asks(deps_.features.deferredJobRunnerExists) || activeASRPreparationTask ||
        asks(deps_.features.speechPreparationRunning)) {
        return;
    }
    auto evicted = std::move(*asrEngineResidence);
    asrEngineResidence.reset();
    auto readiness = modelReadiness.get();
    readiness[evicted.modelID] = EngineReadiness::notPrepared();
    modelReadiness = std::move(readiness);
    modelProgress = std::nullopt;
    releaseInBackground(deps_.main, evicted.engine);
}

} // namespace vell

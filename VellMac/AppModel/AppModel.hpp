#pragma once

// The central object every screen and feature controller reaches the services through: its
// published state, the observers that keep storage and deferred work out of the way of live
// speech, its start-up, the permission, microphone, shortcut-listener and login-item state, and
// the storage housekeeping. No Qt: it runs on the main executor and publishes with
// PublishedProperty; a Qt adapter turns the changes into signals.
//
// Main thread only. The tasks, callbacks and subscriptions it makes hold it weakly and do
// nothing once it is gone; its destruction cancels nothing.

#include "VellCore/Calendar/CalendarRefreshSchedule.hpp"
#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCore/Dictation/FunctionDictationGesture.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/AudioMeterState.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/AppModelServices.hpp"
#include "VellMac/AppModel/DictationServices.hpp"
#include "VellMac/AppModel/DictationStatus.hpp"
#include "VellMac/AppModel/EngineFactories.hpp"
#include "VellMac/AppModel/EngineResidences.hpp"
#include "VellMac/AppModel/PermissionClient.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"
#include "VellMac/AppModel/StorageWork.hpp"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vell {

class AppSettings;
namespace platform {
class LoginItem;
class MemoryPressureMonitor;
class MemoryPressureSource;
} // namespace platform

// The audio input devices the microphone menus list, the system default first.
struct MicrophoneDevice {
    std::string uid;
    std::string name;
    bool isSystemDefault = false;
    friend bool operator==(const MicrophoneDevice&, const MicrophoneDevice&) = default;
};

class AppModel : public std::enable_shared_from_this<AppModel> {
public:
    struct Dependencies {
        MainExecutor& main;
        // Monotonic: the pauses of storage work.
        std::shared_ptr<Clock> clock;
        // Continuous (counts through suspend): the permission polls; none: `clock`.
        std::shared_ptr<Clock> continuousClock;
        // The current date.
        std::function<Date()> today;
        AppSettings& settings;
        std::shared_ptr<AppModelAvailability> models;
        // None: storage work does nothing.
        std::shared_ptr<LocalStorageManaging> storageManager;
        PermissionClient permissionClient;
        std::shared_ptr<platform::LoginItem> loginItem; // none: unavailable
        std::shared_ptr<platform::MemoryPressureMonitor> memoryPressure;
        // Lists the microphones; runs on `background`.
        std::function<std::vector<MicrophoneDevice>()> availableMicrophones;
        // Where blocking listings run; none: the blocking-work pool.
        Executor* background = nullptr;
        // The local event log (kind, detail).
        std::function<void(std::string_view, std::string_view)> recordEvent;
        // Shows a folder in the file manager.
        std::function<void(const std::filesystem::path&)> revealFolder;
        AppModelFeatures features;
        // Engine factories; an empty clean-up factory means the default one over
        // `makeDefaultCleanupEngine`.
        ASREngineFactory asrEngineFactory;
        DiarizationEngineFactory diarizationEngineFactory;
        CleanupEngineFactory cleanupEngineFactory;
        std::function<std::shared_ptr<DictationCleanupEngine>(const std::filesystem::path&)>
            makeDefaultCleanupEngine;
        // How long an idle clean-up model stays loaded; the application passes 300 seconds.
        double cleanupIdleUnloadDelay = 300;
        // The recorder, pipeline, delivery and questions of the dictation road.
        DictationServices dictation;
    };

    // Reads the permissions and the login item once; starts nothing.
    static std::shared_ptr<AppModel> make(Dependencies dependencies);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ChangeAnnouncement objectWillChange;

    // ---- Hooks the application attaches after construction -----------------------------------
    std::function<void(const DiagnosticFailure&)> reportDiagnosticFailure;
    // Usage funnel: a milestone ("app_dictation_requested", "app_dictation_started"), the use
    // of a feature ("dictation", "styles"), and a saved dictation for attribution.
    std::function<void(std::string_view)> recordUsageMilestone;
    std::function<void(std::string_view)> recordFeatureUse;
    std::function<void()> attributionDictationSaved;
    // A dictation's failures with a reportable cause beyond the road's own (history, clean-up).
    std::function<void(const DictationPipelineOutput&)> reportDictationPartialFailures;
    // Shows where the login item lives (on this desktop the autostart folder).
    std::function<void()> showLoginItemSettings;
    // Starts this program again once this process has gone; false when it could not start.
    std::function<bool()> startRelaunch;
    // The application's termination road.
    std::function<void()> requestTermination;

    // ---- Dictation -----------------------------------------------------------------------------
    PublishedProperty<DictationPhase> phase;
    PublishedProperty<std::string> lastTranscript;
    PublishedProperty<std::optional<DictationStatusNotice>> dictationStatusNotice;
    UUID lastTranscriptRevision = UUID::random();
    std::optional<UUID> lastTranscriptRecordID;
    PublishedProperty<FunctionDictationGesture::Mode> dictationActivationMode;
    PublishedProperty<bool> noteCaptureOwnsRecordingUI;
    PublishedProperty<std::optional<ModelPreparationProgress>> modelProgress;
    PublishedProperty<std::map<std::string, EngineReadiness>> modelReadiness;
    PublishedProperty<std::optional<ModelPreparationProgress>> diarizationProgress;
    PublishedProperty<std::map<std::string, EngineReadiness>> diarizationReadiness;
    // The selected recognition model's download figures and when the user last asked for it.
    PublishedProperty<std::optional<ModelDownloadMetrics>> modelDownloadMetrics;
    PublishedProperty<std::optional<Date>> modelPreparationStartedAt;
    // The voice-detection model's current step and readiness.
    PublishedProperty<std::optional<ModelPreparationProgress>> vadProgress;
    PublishedProperty<EngineReadiness> vadReadiness;
    PublishedProperty<std::vector<SpeakerTurn>> lastSpeakerTurns;
    PublishedProperty<std::string> historySearchQuery;
    PublishedProperty<std::string> notesSearchQuery;
    // The Fn/Globe gesture: 0.5 s double-tap window, 0.25 s longest tap, both gestures on.
    FunctionDictationGesture functionDictationGesture{0.5, 0.25, true, true};
    bool activationIsHeld = false;
    bool isTerminating = false;
    // How the latest text was delivered or copied; cleared with every new transcript.
    PublishedProperty<std::optional<DictationDeliveryFeedback>> lastDictationDelivery;
    // The input level the floating panel shows while recording.
    AudioMeterState audioMeter;

    // ---- Dictation: activation (the shell's hot keys and the panel call these) ----------------
    // Fn/Globe (the activation key) down and up.
    void activationPressed();
    void activationReleased();
    // A keyboard push-to-talk shortcut.
    void pushToTalkShortcutPressed();
    void pushToTalkShortcutReleased();
    // The panel's and the menu's toggle, and the hands-free shortcut.
    void toggleDictation(bool autoInsert);
    void toggleCommandCapture();
    Task<void> toggleCommandCaptureFromHotkey();
    void cancelDictation();
    // Escape and Return while a dictation runs: true when the key was used.
    bool cancelDictationIfRecording();
    bool finishLockedFunctionDictationIfRecording();
    // Starts a dictation (admission, then the start task).
    void beginRecording(bool requireHeldActivation, bool autoInsertRequested,
                        FunctionDictationGesture::Mode activationMode,
                        bool allowsFunctionReleaseRescue);
    void stopAndProcess();
    void startMetering();
    void stopMetering();
    void clearActiveDictationContext(bool scheduleCleanupRelease);

    // ---- Dictation: notices, copy, idle
    // -----------------------------------------------------------
    void presentDictationStatusNotice(DictationStatusNotice notice, double dismissAfter);
    void dismissDictationStatusNotice();
    void scheduleIdle(double after);
    void copyTranscript(const std::string& text);
    void previewHUD();

    // ---- Dictation: engines and preparations
    // ------------------------------------------------------
    std::shared_ptr<ASREngine> engine(const std::string& modelID);
    TaskHandle<PinnedASRSession>
    makeASRPreparationTask(const std::string& modelID, std::optional<TaskHandle<void>> after,
                           DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
                           DictionaryStrength dictionaryStrength, std::string transcriptionLanguage,
                           std::vector<std::string> applicationTerms,
                           std::shared_ptr<ScreenVocabularyPreparationContext> screenVocabulary);
    std::shared_ptr<DictationCleanupEngine> cleanupEngine(DictationStyle style);
    std::optional<TaskHandle<void>>
    makeCleanupPreparationTask(DictationStyle style,
                               std::optional<TaskHandle<PinnedASRSession>> after);
    static std::function<Task<void>()>
    cleanupPreparationWaiter(const std::optional<TaskHandle<void>>& task);
    void scheduleCleanupResourceRelease(const std::string& modelID,
                                        const std::shared_ptr<DictationCleanupEngine>& engine);
    void releaseCleanupResourcesNowIfIdle();
    void repairCleanupModelAfterLoadFailure(std::string modelID,
                                            std::shared_ptr<DictationCleanupEngine> engine);
    bool hasConfiguredStyledDictationRule() const;
    bool isCleanupEngineInUse() const;
    void releaseOptionalModelResourcesForMemoryPressure();

    // ---- Dictation: speculation, progress, drains
    // -------------------------------------------------
    struct SpeculativeDictationWork {
        UUID id;
        TaskHandle<SpeculativeDictationResult> task;
    };
    void beginSpeculativeDictationIfPossible(const UUID& releaseID);
    void drainSpeculativeDictation(SpeculativeDictationWork work);
    void completeSpeculativeWork(const UUID& id);
    void applyPipelineProgress(const PipelineProgress& progress, const UUID& processingRunID);
    void drainProgressiveRecognition(std::shared_ptr<ProgressiveRecognizing> recognition,
                                     bool discardAudio);
    void detachAndSealActiveScreenVocabulary();
    std::shared_ptr<ScreenVocabularyPreparationContext>
    beginScreenVocabularyResolution(bool enabled);
    // True when the vocabulary application failed.
    bool recordVocabularyApplication(const std::optional<VocabularyApplication>& application,
                                     std::string_view diagnosticKind);

    // ---- Dictation: state the road keeps
    // ----------------------------------------------------------
    std::shared_ptr<DictationCommandCapture> commands;
    std::shared_ptr<const SnippetExpander> snippetExpander;
    std::optional<UUID> activeCommandCaptureID;
    bool finishVoiceNoteAfterStartup = false;
    std::optional<TaskHandle<void>> pendingFunctionReleaseTask;
    std::optional<UUID> pendingFunctionReleaseID;
    std::optional<TaskHandle<SpeculativeDictationResult>> speculativeDictationTask;
    // Set through the road only: its changes hold storage work back and release it.
    std::optional<UUID> activeSpeculativeWorkID;
    std::optional<TaskHandle<void>> speculativeDrainTask;
    std::optional<UUID> speculativeDrainID;
    std::optional<TaskHandle<void>> recordingStartupTask;
    std::optional<UUID> recordingStartupRunID;
    std::optional<TaskHandle<void>> processingTask;
    std::optional<UUID> dictationProcessingRunID;
    std::optional<TaskHandle<void>> progressiveDrainTask;
    std::optional<UUID> progressiveDrainID;
    std::optional<TaskHandle<void>> idleTransitionTask;
    std::optional<TaskHandle<void>> dictationStatusDismissalTask;
    std::optional<TaskHandle<void>> meterTimer;
    bool meterHasValidSample = false;
    std::optional<TaskHandle<void>> diarizationTask;
    std::optional<TaskHandle<void>> analysisTask;
    std::optional<TaskHandle<void>> deferredASRInterruptionTask;
    // The active dictation's context.
    std::optional<std::string> activeModelID;
    VocabularyPolicy activeVocabularyPolicy = VocabularyPolicy::disabled;
    DictionaryStrength activeDictionaryStrength = DictionaryStrength::balanced();
    std::string activeTranscriptionLanguage = "English";
    DictationStyle activeDictationStyle = DictationStyle::none;
    DictionarySnapshot activeDictionarySnapshot = DictionarySnapshot::empty();
    bool activeDictionaryReadFailed = false;
    bool activeAutoInsertEnabled = false;
    std::optional<TaskHandle<PinnedASRSession>> activeASRPreparationTask;
    std::optional<TaskHandle<PinnedASRSession>> activeScreenSavedFallbackTask;
    std::optional<TaskHandle<void>> activeCleanupPreparationTask;
    std::shared_ptr<ProgressiveRecognizing> activeProgressiveRecognition;
    // Clean-up residency.
    std::optional<TaskHandle<void>> cleanupUnloadTask;
    bool cleanupPressureEvictionPending = false;
    bool cleanupModelRepairInFlight = false;
    bool cleanupModelRepairObservedBusy = false;
    std::optional<std::string> pendingCleanupModelRepairID;

    // ---- Meetings -------------------------------------------------------------------------------
    PublishedProperty<MeetingCapturePhase> meetingPhase;
    PublishedProperty<std::optional<Date>> meetingRecordingClock;
    PublishedProperty<std::optional<ArtifactID>> meetingPillNoteID;

    // ---- Notes kept in memory
    // --------------------------------------------------------------------- The loaded note
    // documents and meeting recordings; a document stays only while something needs it (listed,
    // open, recorded into, the meeting pill's, analysed).
    PublishedProperty<std::vector<NoteDocument>> notes;
    PublishedProperty<std::vector<MeetingCaptureArtifact>> meetings;
    std::unordered_set<ArtifactID> listedNoteIDs;
    std::unordered_set<ArtifactID> openNoteIDs;
    std::optional<ArtifactID> activeVoiceNoteID;
    std::optional<ArtifactID> activeMeetingNoteID;
    std::optional<ArtifactID> analysisNoteID;
    // The listed documents, in the order of `notes`.
    std::vector<NoteDocument> visibleNotes() const;
    std::unordered_set<ArtifactID> retainedNoteIDs() const;
    void releaseUnneededNoteDocuments();
    // Drops the recordings no loaded note links to; writes `meetings` only when one goes.
    void releaseUnlinkedMeetingCaptures();

    // ---- Commands and model selection -----------------------------------------------------------
    PublishedProperty<bool> commandWorkIsActive;
    PublishedProperty<bool> canSwitchASRModel;
    std::optional<std::set<std::string>> pendingCleanupInstallDependencies;

    // ---- Permissions, devices, shortcut listener, login item ------------------------------------
    PublishedProperty<PermissionSnapshot> permissions;
    bool systemAudioGrantedAtLaunch = false;
    PublishedProperty<bool> hasRequestedSystemAudioPermission;
    PublishedProperty<SystemEventsPermissionState> systemEventsPermission;
    PublishedProperty<bool> isRequestingSystemEventsPermission;
    PublishedProperty<std::vector<MicrophoneDevice>> microphoneDevices;
    PublishedProperty<LaunchAtLoginState> launchAtLoginState;
    PublishedProperty<std::string> launchAtLoginMessage;
    PublishedProperty<HotkeyListenerStatus> hotkeyListenerStatus;
    PublishedProperty<std::optional<Date>> lastHotkeyEventAt;
    PublishedProperty<std::string> lastHotkeyEventDescription;

    // ---- Storage
    // ---- Engines ----------------------------------------------------------------------------
    const ASREngineFactory& asrEngineFactory() const { return deps_.asrEngineFactory; }
    const DiarizationEngineFactory& diarizationEngineFactory() const {
        return deps_.diarizationEngineFactory;
    }
    const CleanupEngineFactory& cleanupEngineFactory() const { return deps_.cleanupEngineFactory; }
    double cleanupIdleUnloadDelay() const { return deps_.cleanupIdleUnloadDelay; }
    std::optional<ASREngineResidence> asrEngineResidence;
    std::optional<DiarizationEngineResidence> diarizationEngineResidence;
    std::optional<CleanupEngineResidence> cleanupEngineResidence;
    std::shared_ptr<ScreenVocabularyPreparationContext> activeScreenVocabularyPreparation;

    // ---------------------------------------------------------------------------------
    StorageWork& storage() { return *storage_; }
    bool latencySensitiveWorkPreventsStorage() const;

    // ---- Start-up
    // ---------------------------------------------------------------------------------- Once,
    // after the hooks are attached. Returns when everything is scheduled.
    void start(bool launchedByLoginItem);
    void restartCalendarMonitor(std::optional<CalendarRefreshTrigger> trigger);
    // The calendar loop's bookkeeping (the loop itself belongs to the calendar feature).
    struct CalendarMonitorState {
        std::int64_t generation = 0;
        std::optional<std::int64_t> readingGeneration;
        std::optional<CalendarRefreshTrigger> pending;
    };
    CalendarMonitorState calendarMonitor;
    static std::optional<CalendarRefreshTrigger>
    mergedCalendarTrigger(std::optional<CalendarRefreshTrigger> held,
                          std::optional<CalendarRefreshTrigger> incoming);

    // ---- Command work (forwarded by the command controller's adapter)
    // ----------------------------- The controller's state is idle or result (`atRest`) and whether
    // it is saving.
    void commandStateChanged(bool atRest, bool saving);
    void commandControllerRemoved();

    // ---- Permissions
    // ---------------------------------------------------------------------------------
    void refreshPermissions();
    void requestAccessibilityPermission();
    void requestMicrophonePermission();
    void refreshSystemEventsPermission();
    void requestSystemEventsPermission();
    void refreshMicrophoneDevices();
    void refreshLaunchAtLogin();
    void setLaunchAtLoginEnabled(bool enabled);
    void openLoginItemSettings();
    // Starts a new instance and quits this one, also when the new one could not start.
    void relaunchAfterSystemAudioPermission();
    void updateHotkeyListenerStatus(HotkeyListenerStatus status);
    void noteHotkeyEvent(std::string description);
    bool systemAudioNeedsRelaunch() const {
        return permissions.get().systemAudio && !systemAudioGrantedAtLaunch;
    }

    // ---- Model readiness texts
    // --------------------------------------------------------------------
    std::optional<std::string> cleanupModelInstallWaitMessage() const;

    void refreshASRModelSelectionAvailability();
    void scheduleDeferredTranscriptionResume();
    void startMemoryPressureMonitoring();
    bool hasMemoryPressureSource() const { return memoryPressureSource_ != nullptr; }

private:
    struct StartContext;
    struct StopSnapshot;
    struct RunState;

    explicit AppModel(Dependencies dependencies);
    // ---- Dictation road internals
    double uptime() const;
    std::shared_ptr<Clock> timerClock() const;
    void recordDictationEvent(std::string_view kind, std::string_view detail) const;
    void handleFunctionDictationAction(FunctionDictationGesture::Action action);
    void lockFunctionDictation();
    void scheduleFunctionReleaseAfterDoubleTapWindow();
    std::optional<SpeculativeDictationWork> takePendingFunctionReleaseTask();
    void takeAndDrainPendingRelease();
    void cancelPendingReleaseTimer();
    void finishFunctionDictation();
    void clearRecordingStartupTask(bool cancel);
    void clearProcessingTask(bool cancel);
    // A task storage work waits for has ended.
    void busyTaskCleared();
    void meterTick();
    void showCopyFeedback(TextInsertionResult result, const std::string& failure);
    bool startIsCurrent(const UUID& runID) const;
    static Task<void> startRecording(std::weak_ptr<AppModel> weak, StartContext context);
    static std::string_view microphonePermissionText();
    void recorderStartFailed(const std::exception_ptr& failure, const UUID& runID);
    void startProgressiveRecognition(const StartContext& context,
                                     const DictionarySnapshot& dictionary,
                                     const TaskHandle<PinnedASRSession>& preparation);
    static Task<PinnedASRSession>
    preparePinnedASRSession(std::shared_ptr<ASREngine> asr, DictionarySnapshot dictionary,
                            VocabularyInputSnapshot input, VocabularyPolicy policy,
                            DictionaryStrength strength, std::string language);
    bool runIsCurrent(const UUID& runID) const;
    std::function<void(const PipelineProgress&)> progressCallback(const UUID& runID);
    static Task<void> processRecording(std::weak_ptr<AppModel> weak, StopSnapshot snapshot);
    Task<void> runRoads(StopSnapshot& snapshot, std::shared_ptr<RunState> run);
    Task<void> resultTail(const StopSnapshot& snapshot, std::shared_ptr<RunState> run,
                          DictationPipelineOutput output);
    Task<void> deliver(const StopSnapshot& snapshot, std::shared_ptr<RunState> run,
                       DictationPipelineOutput output);
    void processingFailed(const std::exception_ptr& error, const StopSnapshot& snapshot,
                          const RunState& run);
    void reportProcessingFailure(const std::exception_ptr& error, const std::exception& caught,
                                 const StopSnapshot& snapshot, const RunState& run,
                                 const std::string& reason, bool current);
    void closeRun(const StopSnapshot& snapshot, const RunState& run,
                  const std::exception_ptr& failure);
    void setActiveSpeculativeWorkID(std::optional<UUID> id);

    void observe();
    void phaseChanged(const DictationPhase& old);
    void meetingPhaseChanged(const MeetingCapturePhase& old);
    void cameToRest();
    void schedulePermissionRefresh();
    void runSystemEventsCheckIfNeeded();
    LaunchAtLoginState readLaunchAtLogin() const;
    static Task<void> loadLocalData(std::weak_ptr<AppModel> weak);

    Dependencies deps_;
    std::shared_ptr<StorageWork> storage_;
    Subscription availabilityObserver_;
    std::vector<Subscription> storageRetentionObserver_;
    std::optional<TaskHandle<void>> calendarMonitorTask_;
    std::optional<TaskHandle<void>> deferredResumeTask_;
    std::optional<TaskHandle<void>> microphoneDeviceRefreshTask_;
    std::unique_ptr<platform::MemoryPressureSource> memoryPressureSource_;
    bool isCheckingSystemEventsPermission_ = false;
    bool needsSystemEventsPermissionRefresh_ = false;
    std::int64_t systemEventsPermissionGeneration_ = 0;
};

} // namespace vell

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
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Models/ModelPreparationProgress.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/AppModelServices.hpp"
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
    };

    // Reads the permissions and the login item once; starts nothing.
    static std::shared_ptr<AppModel> make(Dependencies dependencies);
    ~AppModel();
    AppModel(const AppModel&) = delete;
    AppModel& operator=(const AppModel&) = delete;

    ChangeAnnouncement objectWillChange;

    // ---- Hooks the application attaches after construction -----------------------------------
    std::function<void(const DiagnosticFailure&)> reportDiagnosticFailure;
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
    explicit AppModel(Dependencies dependencies);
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

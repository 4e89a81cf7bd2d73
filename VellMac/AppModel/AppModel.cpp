#include "VellMac/AppModel/AppModel.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Dictation/DictationStyleRules.hpp"
#include "VellMac/Launch/LaunchAtLoginCenter.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"
#include "VellPlatform/Memory/MemoryPressure.hpp"

#include <array>

namespace vell {
namespace {

constexpr double restDelay = 2.0;
constexpr int permissionPolls = 12;

template <class F> void callIf(const F& hook) {
    if (hook) {
        hook();
    }
}

template <class F> bool askIf(const F& hook) {
    return hook && hook();
}

bool isEnglish(const std::string& language) {
    if (language.size() != 7) {
        return false;
    }
    constexpr std::string_view english = "english";
    for (std::size_t i = 0; i < english.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(language[i])) != english[i]) {
            return false;
        }
    }
    return true;
}

} // namespace

std::shared_ptr<AppModel> AppModel::make(Dependencies dependencies) {
    std::shared_ptr<AppModel> model(new AppModel(std::move(dependencies)));
    model->observe();
    return model;
}

AppModel::AppModel(Dependencies dependencies)
    : phase(objectWillChange, DictationPhase::idle()), lastTranscript(objectWillChange, {}),
      dictationStatusNotice(objectWillChange, std::nullopt),
      dictationActivationMode(objectWillChange, FunctionDictationGesture::Mode::idle),
      noteCaptureOwnsRecordingUI(objectWillChange, false),
      modelProgress(objectWillChange, std::nullopt), modelReadiness(objectWillChange, {}),
      diarizationProgress(objectWillChange, std::nullopt),
      diarizationReadiness(objectWillChange, {}),
      modelDownloadMetrics(objectWillChange, std::nullopt),
      modelPreparationStartedAt(objectWillChange, std::nullopt),
      vadProgress(objectWillChange, std::nullopt),
      vadReadiness(objectWillChange, EngineReadiness::notPrepared()),
      lastSpeakerTurns(objectWillChange, {}), historySearchQuery(objectWillChange, {}),
      notesSearchQuery(objectWillChange, {}), lastDictationDelivery(objectWillChange, std::nullopt),
      meetingPhase(objectWillChange, MeetingCapturePhase::idle()),
      meetingRecordingClock(objectWillChange, std::nullopt),
      meetingPillNoteID(objectWillChange, std::nullopt), notes(objectWillChange, {}),
      meetings(objectWillChange, {}), commandWorkIsActive(objectWillChange, false),
      canSwitchASRModel(objectWillChange, true), permissions(objectWillChange, {}),
      hasRequestedSystemAudioPermission(objectWillChange, false),
      systemEventsPermission(objectWillChange, SystemEventsPermissionState::notDetermined),
      isRequestingSystemEventsPermission(objectWillChange, false),
      microphoneDevices(objectWillChange, {}),
      launchAtLoginState(objectWillChange, LaunchAtLoginState::unavailable),
      launchAtLoginMessage(objectWillChange, {}),
      hotkeyListenerStatus(objectWillChange, HotkeyListenerStatus()),
      lastHotkeyEventAt(objectWillChange, std::nullopt),
      lastHotkeyEventDescription(objectWillChange, "Never"), deps_(std::move(dependencies)) {
    launchAtLoginState.initialize(readLaunchAtLogin());
    if (deps_.permissionClient.snapshot) {
        permissions.initialize(deps_.permissionClient.snapshot());
    }
    systemAudioGrantedAtLaunch = permissions.get().systemAudio;
    if (!deps_.cleanupEngineFactory) {
        deps_.cleanupEngineFactory = defaultCleanupFactory(deps_.makeDefaultCleanupEngine);
    }
}

AppModel::~AppModel() = default;

void AppModel::observe() {
    const std::weak_ptr<AppModel> weak = weak_from_this();
    storage_ = StorageWork::make(
        objectWillChange,
        StorageWork::Environment{
            .main = deps_.main,
            .clock = deps_.clock,
            .today = deps_.today,
            .settings = deps_.settings,
            .manager = deps_.storageManager,
            .latencySensitiveWorkPreventsStorage =
                [weak] {
                    const auto self = weak.lock();
                    return self && self->latencySensitiveWorkPreventsStorage();
                },
            .reloadHistory = deps_.features.reloadHistory,
            .reloadNotes = deps_.features.reloadNotes,
            .reloadMeetings = deps_.features.reloadMeetings,
            .recordEvent = deps_.recordEvent,
            .revealFolder = deps_.revealFolder,
            .retainOwner = [weak]() -> std::shared_ptr<void> { return weak.lock(); },
        });
    phase.setDidSet([this](const DictationPhase& old) { phaseChanged(old); });
    meetingPhase.setDidSet([this](const MeetingCapturePhase& old) { meetingPhaseChanged(old); });
    lastTranscript.setDidSet([this](const std::string&) {
        lastTranscriptRevision = UUID::random();
        lastTranscriptRecordID.reset();
        lastDictationDelivery = std::nullopt;
    });
}

// ---- Observers ----------------------------------------------------------------------------------

void AppModel::cameToRest() {
    scheduleDeferredTranscriptionResume();
    storage_->scheduleStorageWorkIfPossible(restDelay);
}

void AppModel::phaseChanged(const DictationPhase& old) {
    const bool wasBusy = old.isBusy();
    const bool isBusy = phase.get().isBusy();
    if (!wasBusy && isBusy) {
        storage_->cancelStorageTasks();
    } else if (wasBusy && !isBusy) {
        cameToRest();
    }
    refreshASRModelSelectionAvailability();
}

void AppModel::meetingPhaseChanged(const MeetingCapturePhase& old) {
    const MeetingCapturePhase current = meetingPhase.get();
    using Case = MeetingCapturePhase::Case;
    if (current.phaseCase() != Case::recording) {
        meetingRecordingClock = std::nullopt;
    }
    if (current.phaseCase() == Case::idle) {
        meetingPillNoteID = std::nullopt;
        releaseUnneededNoteDocuments();
    } else if (current.phaseCase() == Case::permissionsNeeded ||
               current.phaseCase() == Case::failed) {
        callIf(deps_.features.openMeetingNote);
    }
    if (!old.isBusy() && current.isBusy()) {
        storage_->cancelStorageTasks();
        refreshASRModelSelectionAvailability();
        return;
    }
    if (old.isBusy() && !current.isBusy()) {
        cameToRest();
    }
    refreshASRModelSelectionAvailability();
}

std::vector<NoteDocument> AppModel::visibleNotes() const {
    std::vector<NoteDocument> visible;
    for (const auto& note : notes.get()) {
        if (listedNoteIDs.contains(note.id)) {
            visible.push_back(note);
        }
    }
    return visible;
}

std::unordered_set<ArtifactID> AppModel::retainedNoteIDs() const {
    std::unordered_set<ArtifactID> retained = openNoteIDs;
    for (const auto& id :
         {activeVoiceNoteID, activeMeetingNoteID, meetingPillNoteID.get(), analysisNoteID}) {
        if (id) {
            retained.insert(*id);
        }
    }
    return retained;
}

void AppModel::releaseUnneededNoteDocuments() {
    std::unordered_set<ArtifactID> kept = retainedNoteIDs();
    kept.insert(listedNoteIDs.begin(), listedNoteIDs.end());
    auto remaining = notes.get();
    std::erase_if(remaining, [&](const NoteDocument& note) { return !kept.contains(note.id); });
    notes = std::move(remaining);
}

void AppModel::releaseUnlinkedMeetingCaptures() {
    std::unordered_set<ArtifactID> linked;
    for (const auto& note : notes.get()) {
        if (note.meetingCaptureID) {
            linked.insert(*note.meetingCaptureID);
        }
    }
    auto remaining = meetings.get();
    const auto removed = std::erase_if(remaining, [&](const MeetingCaptureArtifact& capture) {
        return !linked.contains(capture.id);
    });
    if (removed > 0) {
        meetings = std::move(remaining);
    }
}

void AppModel::commandStateChanged(bool atRest, bool saving) {
    commandWorkIsActive = atRest ? saving : true;
    if (commandWorkIsActive.get()) {
        storage_->cancelStorageTasks();
    } else {
        storage_->scheduleStorageWorkIfPossible(restDelay);
    }
}

void AppModel::commandControllerRemoved() {
    commandWorkIsActive = false;
}

void AppModel::scheduleDeferredTranscriptionResume() {
    if (!askIf(deps_.features.deferredTranscriptionNeedsResume) || deferredResumeTask_ ||
        !deps_.features.resumeDeferredTranscriptionsIfPossible) {
        return;
    }
    deferredResumeTask_ = spawn(deps_.main, [weak = weak_from_this()]() -> Task<void> {
        // Let work already queued on the main thread run first.
        co_await yieldNow();
        if (const auto self = weak.lock()) {
            self->deferredResumeTask_.reset();
            self->deps_.features.resumeDeferredTranscriptionsIfPossible();
        }
    });
}

void AppModel::refreshASRModelSelectionAvailability() {
    bool allowed = true;
    if (askIf(deps_.features.foregroundSpeechWorkPreventsDeferredTranscription)) {
        allowed = false;
    } else if (askIf(deps_.features.speechPreparationRunning)) {
        allowed = false;
    } else {
        allowed = !askIf(deps_.features.deferredJobHoldsModel);
    }
    if (allowed != canSwitchASRModel.get()) {
        canSwitchASRModel = allowed;
    }
}

bool AppModel::latencySensitiveWorkPreventsStorage() const {
    if (commandWorkIsActive.get()) {
        return true;
    }
    if (phase.get().isBusy() || meetingPhase.get().isBusy() ||
        askIf(deps_.features.foregroundSpeechWorkPreventsDeferredTranscription)) {
        return true;
    }
    if (askIf(deps_.features.deferredJobRunnerExists) ||
        askIf(deps_.features.speechPreparationRunning)) {
        return true;
    }
    if (cleanupEngineResidence && cleanupEngineResidence->preparation &&
        cleanupEngineResidence->preparation->isRunning) {
        return true;
    }
    return deps_.models && !deps_.models->availability().busyModelIDs().empty();
}

std::optional<std::string> AppModel::cleanupModelInstallWaitMessage() const {
    ModelAvailabilityMap map;
    if (deps_.models) {
        map = deps_.models->availability();
    }
    return vell::cleanupModelInstallWaitMessage(pendingCleanupInstallDependencies, map,
                                                deps_.settings.selectedASRModelID.get());
}

// ---- Start-up
// -------------------------------------------------------------------------------------

void AppModel::start(bool launchedByLoginItem) {
    if (deps_.recordEvent) {
        deps_.recordEvent("app_model_start", "Local stores are loading.");
    }
    const std::weak_ptr<AppModel> weak = weak_from_this();
    AppSettings& settings = deps_.settings;
    const auto& models = deps_.models;
    if (models) {
        models->setRunPendingJobs([weak] {
            if (const auto self = weak.lock()) {
                callIf(self->deps_.features.runDeferredTranscriptions);
            }
        });
        availabilityObserver_ = models->subscribeAvailability([weak](const auto& map) {
            if (const auto self = weak.lock()) {
                if (self->deps_.features.applyAvailability) {
                    self->deps_.features.applyAvailability(map);
                }
            }
        });
    }

    // Retention settings: the subscribers see each new value before it is stored, so the
    // combined values are kept here from what they deliver.
    struct Retention {
        bool automatic;
    };
    auto retention =
        std::make_shared<Retention>(Retention{settings.automaticStorageCleanupEnabled.get()});
    const auto changed = [weak, retention] {
        if (const auto self = weak.lock()) {
            self->storage_->retentionSettingsChanged(retention->automatic);
        }
    };
    storageRetentionObserver_.push_back(
        settings.automaticStorageCleanupEnabled.subscribe([retention, changed](const bool& on) {
            retention->automatic = on;
            changed();
        }));
    storageRetentionObserver_.push_back(
        settings.dictationAudioCleanupSchedule.subscribe([changed](const auto&) { changed(); }));
    storageRetentionObserver_.push_back(
        settings.meetingAudioCleanupSchedule.subscribe([changed](const auto&) { changed(); }));

    const std::string cleanupModel(ModelManifestCatalog::dictationCleanupModelID);
    const std::string voiceActivityModel(ModelManifestCatalog::voiceActivityModelID);
    if (models) {
        models->setAutomaticInstallDesired(false, cleanupModel);
        const bool onboarded = settings.hasCompletedOnboarding.get();
        if (onboarded && isEnglish(settings.transcriptionLanguage.get()) &&
            deps_.features.queueCleanupModelInstall) {
            deps_.features.queueCleanupModelInstall({voiceActivityModel}, models->availability());
        }
        models->start(launchedByLoginItem);
        if (onboarded) {
            models->ensureInstalledOnLaunch(voiceActivityModel);
        }
        models->setPrimaryModel(settings.selectedASRModelID.get());
        models->warmOnLaunch(settings.selectedASRModelID.get());
    }
    startMemoryPressureMonitoring();
    refreshPermissions();
    refreshMicrophoneDevices();
    refreshLaunchAtLogin();
    spawn(deps_.main, loadLocalData(weak));
    storage_->runStorageMaintenance(false);
    restartCalendarMonitor(CalendarRefreshTrigger::launch);
}

Task<void> AppModel::loadLocalData(std::weak_ptr<AppModel> weak) {
    using Step = std::function<Task<void>()> AppModelFeatures::*;
    static constexpr std::array<Step, 9> steps = {
        &AppModelFeatures::reloadDictionary,
        &AppModelFeatures::reloadSnippets,
        &AppModelFeatures::seedWelcomeNoteIfNeeded,
        &AppModelFeatures::reloadHistory,
        &AppModelFeatures::reloadDictationStatistics,
        &AppModelFeatures::reloadNotes,
        &AppModelFeatures::reloadMeetings,
        &AppModelFeatures::reloadMeetingAnalyses,
        &AppModelFeatures::recoverInterruptedMeetings,
    };
    for (const Step step : steps) {
        std::function<Task<void>()> body;
        if (const auto self = weak.lock()) {
            body = self->deps_.features.*step;
        } else {
            co_return;
        }
        if (!body) {
            continue;
        }
        // Only the step's own copy is held while it runs, never the model. A step reports its
        // own failures; one that escapes anyway does not stop the steps after it.
        try {
            co_await body();
        } catch (const std::exception&) {
        }
    }
}

std::optional<CalendarRefreshTrigger>
AppModel::mergedCalendarTrigger(std::optional<CalendarRefreshTrigger> held,
                                std::optional<CalendarRefreshTrigger> incoming) {
    if (!held) {
        return incoming;
    }
    if (!incoming) {
        return held;
    }
    return *held == CalendarRefreshTrigger::activation ? incoming : held;
}

void AppModel::restartCalendarMonitor(std::optional<CalendarRefreshTrigger> trigger) {
    if (calendarMonitor.readingGeneration &&
        *calendarMonitor.readingGeneration == calendarMonitor.generation) {
        calendarMonitor.pending = mergedCalendarTrigger(calendarMonitor.pending, trigger);
        return;
    }
    if (calendarMonitorTask_) {
        calendarMonitorTask_->cancel();
    }
    ++calendarMonitor.generation;
    const auto loopTrigger = mergedCalendarTrigger(calendarMonitor.pending, trigger);
    calendarMonitor.pending.reset();
    if (!deps_.features.calendarLoop) {
        calendarMonitorTask_.reset();
        return;
    }
    calendarMonitorTask_ =
        spawn(deps_.main, deps_.features.calendarLoop(loopTrigger, calendarMonitor.generation));
}

void AppModel::startMemoryPressureMonitoring() {
    if (memoryPressureSource_ || !deps_.memoryPressure) {
        return;
    }
    memoryPressureSource_ = deps_.memoryPressure->start(
        [weak = weak_from_this(), &main = deps_.main](platform::MemoryPressureLevel) {
            // Told on the monitor's own thread; the model lives on the main thread.
            main.schedule([weak] {
                if (const auto self = weak.lock()) {
                    self->releaseOptionalModelResourcesForMemoryPressure();
                    callIf(self->deps_.features.onMemoryPressure);
                }
            });
        });
}

// ---- Permissions, devices, shortcut listener, login item
// -------------------------------------------

void AppModel::refreshPermissions() {
    if (deps_.permissionClient.snapshot) {
        permissions = deps_.permissionClient.snapshot();
    }
}

void AppModel::schedulePermissionRefresh() {
    std::shared_ptr<Clock> clock = deps_.continuousClock ? deps_.continuousClock : deps_.clock;
    spawn(deps_.main, [weak = weak_from_this(), clock]() -> Task<void> {
        for (int poll = 0; poll < permissionPolls; ++poll) {
            try {
                co_await clock->sleep(1.0);
            } catch (const CancellationError&) {
                // An interrupted wait counts as elapsed.
            }
            if (const auto self = weak.lock()) {
                self->refreshPermissions();
            }
        }
    });
}

void AppModel::requestAccessibilityPermission() {
    refreshPermissions();
    if (permissions.get().accessibility) {
        return;
    }
    if (deps_.permissionClient.openPrivacySettings) {
        deps_.permissionClient.openPrivacySettings("Accessibility");
    }
    schedulePermissionRefresh();
}

void AppModel::requestMicrophonePermission() {
    refreshPermissions();
    switch (permissions.get().microphone) {
    case MicrophonePermissionState::authorized:
    case MicrophonePermissionState::restricted:
        return;
    case MicrophonePermissionState::denied:
        if (deps_.permissionClient.openPrivacySettings) {
            deps_.permissionClient.openPrivacySettings("Microphone");
        }
        schedulePermissionRefresh();
        return;
    case MicrophonePermissionState::notDetermined:
        break;
    }
    if (!deps_.permissionClient.requestMicrophone) {
        return;
    }
    spawn(deps_.main, [weak = weak_from_this(), client = deps_.permissionClient]() -> Task<void> {
        const bool granted = co_await client.requestMicrophone();
        (void)granted;
        if (const auto self = weak.lock()) {
            self->refreshPermissions();
        }
    });
}

void AppModel::refreshSystemEventsPermission() {
    if (isRequestingSystemEventsPermission.get() || isCheckingSystemEventsPermission_) {
        needsSystemEventsPermissionRefresh_ = true;
        return;
    }
    if (!deps_.permissionClient.systemEventsStatus) {
        return;
    }
    needsSystemEventsPermissionRefresh_ = false;
    isCheckingSystemEventsPermission_ = true;
    const std::int64_t generation = systemEventsPermissionGeneration_;
    spawn(deps_.main,
          [weak = weak_from_this(), client = deps_.permissionClient, generation]() -> Task<void> {
              const SystemEventsPermissionState state = co_await client.systemEventsStatus();
              const auto self = weak.lock();
              if (!self) {
                  co_return;
              }
              if (generation == self->systemEventsPermissionGeneration_ &&
                  state != self->systemEventsPermission.get()) {
                  self->systemEventsPermission = state;
              }
              self->isCheckingSystemEventsPermission_ = false;
              self->runSystemEventsCheckIfNeeded();
          });
}

void AppModel::runSystemEventsCheckIfNeeded() {
    if (needsSystemEventsPermissionRefresh_ && !isRequestingSystemEventsPermission.get() &&
        !isCheckingSystemEventsPermission_) {
        refreshSystemEventsPermission();
    }
}

void AppModel::requestSystemEventsPermission() {
    if (isRequestingSystemEventsPermission.get() || !deps_.permissionClient.systemEventsStatus) {
        return;
    }
    isRequestingSystemEventsPermission = true;
    ++systemEventsPermissionGeneration_;
    spawn(deps_.main, [weak = weak_from_this(), client = deps_.permissionClient]() -> Task<void> {
        // A request that has started keeps the model until it finishes.
        const auto self = weak.lock();
        if (!self) {
            co_return;
        }
        const SystemEventsPermissionState status = co_await client.systemEventsStatus();
        self->systemEventsPermission = status;
        if (status == SystemEventsPermissionState::denied) {
            if (client.openPrivacySettings) {
                client.openPrivacySettings("Automation");
            }
        } else if (status != SystemEventsPermissionState::granted && client.requestSystemEvents) {
            const SystemEventsPermissionState answer = co_await client.requestSystemEvents();
            self->systemEventsPermission = answer;
        }
        self->isRequestingSystemEventsPermission = false;
        self->runSystemEventsCheckIfNeeded();
    });
}

void AppModel::refreshMicrophoneDevices() {
    if (microphoneDeviceRefreshTask_) {
        microphoneDeviceRefreshTask_->cancel();
    }
    if (!deps_.availableMicrophones) {
        return;
    }
    Executor& background = deps_.background ? *deps_.background : blockingWorkPool();
    microphoneDeviceRefreshTask_ = spawn(
        deps_.main,
        [weak = weak_from_this(), list = deps_.availableMicrophones, &background]() -> Task<void> {
            const auto listing = spawn(
                background, [list]() -> Task<std::vector<MicrophoneDevice>> { co_return list(); });
            std::vector<MicrophoneDevice> devices;
            try {
                devices = co_await listing.value();
            } catch (const CancellationError&) {
                co_return;
            }
            if (isCancelled()) {
                co_return; // a newer refresh owns the list
            }
            if (const auto self = weak.lock()) {
                self->microphoneDevices = std::move(devices);
                self->microphoneDeviceRefreshTask_.reset();
            }
        });
}

LaunchAtLoginState AppModel::readLaunchAtLogin() const {
    return deps_.loginItem ? vell::launchAtLoginState(deps_.loginItem->status())
                           : LaunchAtLoginState::unavailable;
}

void AppModel::refreshLaunchAtLogin() {
    launchAtLoginState = readLaunchAtLogin();
}

void AppModel::setLaunchAtLoginEnabled(bool enabled) {
    std::string message;
    if (!deps_.loginItem) {
        message = "Launch at login is not available on this system.";
    } else {
        try {
            deps_.loginItem->setEnabled(enabled);
        } catch (const std::exception& error) {
            message = error.what();
        }
    }
    refreshLaunchAtLogin();
    launchAtLoginMessage = message;
}

void AppModel::updateHotkeyListenerStatus(HotkeyListenerStatus status) {
    hotkeyListenerStatus = std::move(status);
}

void AppModel::noteHotkeyEvent(std::string description) {
    lastHotkeyEventAt = deps_.today();
    lastHotkeyEventDescription = std::move(description);
}

} // namespace vell

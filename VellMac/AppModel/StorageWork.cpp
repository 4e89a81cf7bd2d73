#include "VellMac/AppModel/StorageWork.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace vell {
namespace {

constexpr double retryDelay = 2.0;
constexpr double oneDay = 86400.0;

} // namespace

AudioStorageFinalization::Key AudioStorageFinalization::key() const {
    using Case = Key::Case;
    if (const auto* dictation = std::get_if<Dictation>(&work)) {
        return {Case::dictation, dictation->record.id};
    }
    if (const auto* voiceNote = std::get_if<VoiceNote>(&work)) {
        return {Case::note, voiceNote->note.id.rawValue};
    }
    return {Case::meeting, std::get<Meeting>(work).capture.id.rawValue};
}

bool AudioStorageFinalization::wantsRetention() const {
    return std::visit([](const auto& held) { return held.wantsRetention; }, work);
}

std::string_view AudioStorageFinalization::caseName() const {
    switch (work.index()) {
    case 0:
        return "dictation";
    case 1:
        return "voiceNote";
    default:
        return "meeting";
    }
}

std::shared_ptr<StorageWork> StorageWork::make(ChangeAnnouncement& owner, Environment environment) {
    return std::shared_ptr<StorageWork>(new StorageWork(owner, std::move(environment)));
}

StorageWork::StorageWork(ChangeAnnouncement& owner, Environment environment)
    : storageUsage(owner, StorageUsageSnapshot::empty()), storageIsWorking(owner, false),
      storageMessage(owner, {}), retainedAudioNotice(owner, std::nullopt),
      env_(std::move(environment)) {}

std::string StorageWork::formattedFileSize(std::int64_t bytes) {
    if (bytes < 1000) {
        return fmt::format("{} {}", bytes, bytes == 1 ? "byte" : "bytes");
    }
    const double value = static_cast<double>(bytes);
    if (bytes < 1000 * 1000) {
        return fmt::format("{:.0f} KB", value / 1e3);
    }
    if (bytes < 1000LL * 1000 * 1000) {
        return fmt::format("{:.1f} MB", value / 1e6);
    }
    return fmt::format("{:.2f} GB", value / 1e9);
}

bool StorageWork::nothingToDo() const {
    return queue_.empty() && !maintenanceRequested_ && !snapshotRequested_;
}

bool StorageWork::dailyCleanupDue() const {
    return env_.settings.automaticStorageCleanupEnabled.get() &&
           env_.settings.storageCleanupIsStale(env_.today(), oneDay);
}

void StorageWork::scheduleStorageWorkIfPossible(double delay) {
    if (storageTask_ || !env_.manager || nothingToDo() ||
        env_.latencySensitiveWorkPreventsStorage()) {
        return;
    }
    storageTask_ = spawn(env_.main, storageTaskBody(weak_from_this(), delay));
}

StorageWork::~StorageWork() {
    cancelStorageTasks();
}

void StorageWork::cancelStorageTasks() {
    if (storageTask_) {
        storageTask_->cancel();
    }
    if (modelInstallStorageTask_) {
        modelInstallStorageTask_->cancel();
    }
}

Task<void> StorageWork::storageTaskBody(std::weak_ptr<StorageWork> weak, double delay) {
    bool cancelled = false;
    if (delay > 0) {
        std::shared_ptr<Clock> clock;
        if (const auto self = weak.lock()) {
            clock = self->env_.clock;
        } else {
            co_return;
        }
        try {
            co_await clock->sleep(delay);
        } catch (const CancellationError&) {
            cancelled = true;
        }
    }
    cancelled = cancelled || isCancelled();
    const auto self = weak.lock();
    if (!self) {
        co_return;
    }
    const std::shared_ptr<void> owner = self->env_.retainOwner ? self->env_.retainOwner() : nullptr;
    if (self->env_.retainOwner && !owner) {
        co_return;
    }
    if (cancelled || self->env_.latencySensitiveWorkPreventsStorage()) {
        self->storageTask_.reset();
        self->scheduleStorageWorkIfPossible(retryDelay);
        co_return;
    }
    try {
        co_await self->performNextStorageWork();
    } catch (const CancellationError&) {
        // The unit stopped where it was; its entry and flags stay for a later task.
    } catch (const std::exception& error) {
        if (self->env_.recordEvent) {
            self->env_.recordEvent("storage_work_failed", error.what());
        }
    }
    self->storageTask_.reset();
    self->scheduleStorageWorkIfPossible(retryDelay);
}

Task<void> StorageWork::performNextStorageWork() {
    if (!env_.manager) {
        co_return;
    }
    if (maintenanceRequested_ && maintenanceReportsResult_) {
        co_await performStorageMaintenance();
    } else if (!queue_.empty()) {
        PendingAudioStorageFinalization first = queue_.front();
        co_await performAudioStorageFinalization(std::move(first));
    } else if (maintenanceRequested_) {
        co_await performStorageMaintenance();
    } else if (snapshotRequested_) {
        const auto snapshot = co_await env_.manager->snapshot(
            env_.settings.dictationAudioCleanupSchedule.get(),
            env_.settings.meetingAudioCleanupSchedule.get(), env_.today());
        if (!isCancelled()) {
            storageUsage = snapshot;
            snapshotRequested_ = false;
        }
    }
}

void StorageWork::requeueFailedDiscards() {
    for (auto& entry : failedDiscards_) {
        const auto key = entry.work.key();
        const bool superseded = std::any_of(queue_.begin(), queue_.end(), [&](const auto& queued) {
            return queued.work.key() == key;
        });
        if (!superseded) {
            queue_.push_back(std::move(entry));
        }
    }
    failedDiscards_.clear();
}

Task<void> StorageWork::performStorageMaintenance() {
    const bool reports = maintenanceReportsResult_;
    const auto manager = env_.manager;
    StorageCleanupResult result;
    std::optional<std::string> failure;
    try {
        result = co_await manager->performMaintenance(
            env_.settings.dictationAudioCleanupSchedule.get(),
            env_.settings.meetingAudioCleanupSchedule.get(), env_.today(), true);
    } catch (const CancellationError&) {
        co_return;
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (isCancelled()) {
        co_return;
    }
    if (!failure) {
        co_await manager->compactBacklog(1);
        if (isCancelled()) {
            co_return;
        }
    }
    const std::array<const std::function<Task<void>()>*, 3> reloads = {
        &env_.reloadHistory, &env_.reloadNotes, &env_.reloadMeetings};
    for (const auto* reload : reloads) {
        if (*reload) {
            co_await (*reload)();
        }
        if (isCancelled()) {
            co_return;
        }
    }
    const auto snapshot =
        co_await manager->snapshot(env_.settings.dictationAudioCleanupSchedule.get(),
                                   env_.settings.meetingAudioCleanupSchedule.get(), env_.today());
    if (isCancelled()) {
        co_return;
    }
    // A failed run is not a clean-up: the stamp stays, so the next launch asks again.
    if (!failure) {
        env_.settings.markStorageCleanupCompleted(env_.today());
    } else if (env_.recordEvent) {
        env_.recordEvent("storage_maintenance_failed", *failure);
    }
    storageUsage = snapshot;
    maintenanceRequested_ = false;
    maintenanceReportsResult_ = false;
    snapshotRequested_ = false;
    if (reports) {
        if (failure) {
            storageMessage = "Couldn\u2019t free space: " + *failure;
        } else {
            storageMessage = result.reclaimedBytes >= 1
                                 ? "Freed " + formattedFileSize(result.reclaimedBytes)
                                 : std::string();
        }
    }
    storageIsWorking = false;
    requeueFailedDiscards();
}

Task<void> StorageWork::performAudioStorageFinalization(PendingAudioStorageFinalization entry) {
    const auto manager = env_.manager;
    const AudioStorageFinalization& work = entry.work;
    bool keep = false;
    if (work.wantsRetention()) {
        const bool room = co_await manager->hasSpaceForRetainedAudio(std::nullopt);
        if (isCancelled()) {
            co_return;
        }
        keep = room;
        if (!room) {
            if (env_.recordEvent) {
                env_.recordEvent("capture_audio_temporary",
                                 fmt::format("kind={}; reason=lowStorage", work.caseName()));
            }
            // The user asked for this audio; removing it silently would lose it unnoticed.
            retainedAudioNotice = std::string(lowStorageNotice);
        }
    } else if (isCancelled()) {
        co_return;
    }

    bool discardFailed = false;
    if (const auto* dictation = std::get_if<AudioStorageFinalization::Dictation>(&work.work)) {
        if (keep) {
            co_await manager->compactDictation(dictation->record);
        } else {
            co_await manager->discardDictationAudio(dictation->record);
        }
    } else if (const auto* note = std::get_if<AudioStorageFinalization::VoiceNote>(&work.work)) {
        if (keep) {
            co_await manager->compactVoiceNote(note->note);
        } else {
            try {
                co_await manager->discardNoteAudio(note->note, std::nullopt);
            } catch (const std::exception&) {
                discardFailed = true;
            }
        }
    } else {
        const auto& meeting = std::get<AudioStorageFinalization::Meeting>(work.work);
        if (keep) {
            co_await manager->compactMeeting(meeting.capture);
        } else {
            try {
                co_await manager->discardNoteAudio(meeting.note, meeting.capture);
            } catch (const std::exception&) {
                discardFailed = true;
            }
        }
    }
    if (isCancelled()) {
        co_return;
    }
    co_await reloadAfterFinalization(work);
    if (isCancelled()) {
        co_return;
    }
    std::erase_if(queue_, [&](const auto& queued) { return queued.id == entry.id; });
    if (discardFailed && env_.recordEvent) {
        env_.recordEvent("capture_audio_discard_failed", fmt::format("kind={}", work.caseName()));
    }
    if (discardFailed) {
        // Tried again by the next maintenance run rather than forgotten.
        failedDiscards_.push_back(std::move(entry));
    }
    snapshotRequested_ = true;
    if (dailyCleanupDue()) {
        maintenanceRequested_ = true;
        storageIsWorking = true;
    }
}

Task<void> StorageWork::reloadAfterFinalization(const AudioStorageFinalization& work) {
    switch (work.work.index()) {
    case 0:
        if (env_.reloadHistory) {
            co_await env_.reloadHistory();
        }
        break;
    case 1:
        if (env_.reloadNotes) {
            co_await env_.reloadNotes();
        }
        break;
    default:
        if (env_.reloadNotes) {
            co_await env_.reloadNotes();
        }
        if (!isCancelled() && env_.reloadMeetings) {
            co_await env_.reloadMeetings();
        }
        break;
    }
}

void StorageWork::enqueueAudioStorageFinalization(AudioStorageFinalization work) {
    if (!env_.manager) {
        return;
    }
    const auto key = work.key();
    std::erase_if(queue_, [&](const auto& queued) { return queued.work.key() == key; });
    std::erase_if(failedDiscards_, [&](const auto& failed) { return failed.work.key() == key; });
    queue_.push_back(PendingAudioStorageFinalization{UUID::random(), std::move(work)});
    scheduleStorageWorkIfPossible(retryDelay);
}

void StorageWork::runStorageMaintenance(bool force) {
    if (!env_.manager) {
        return;
    }
    if (force || dailyCleanupDue()) {
        maintenanceRequested_ = true;
        maintenanceReportsResult_ = maintenanceReportsResult_ || force;
        storageIsWorking = true;
        if (force) {
            storageMessage = std::string();
            scheduleStorageWorkIfPossible(0);
        } else {
            scheduleStorageWorkIfPossible(retryDelay);
        }
        return;
    }
    snapshotRequested_ = true;
    scheduleStorageWorkIfPossible(retryDelay);
}

void StorageWork::retentionSettingsChanged(bool automaticCleanupEnabled) {
    if (automaticCleanupEnabled) {
        runStorageMaintenance(true);
        return;
    }
    if (env_.manager) {
        snapshotRequested_ = true;
        scheduleStorageWorkIfPossible(retryDelay);
    }
}

void StorageWork::refreshStorageUsage() {
    if (env_.manager) {
        snapshotRequested_ = true;
        scheduleStorageWorkIfPossible(retryDelay);
    }
}

void StorageWork::cleanUpStorage() {
    if (!env_.manager) {
        return;
    }
    maintenanceRequested_ = true;
    maintenanceReportsResult_ = true;
    storageIsWorking = true;
    storageMessage = std::string();
    scheduleStorageWorkIfPossible(0);
}

void StorageWork::showRecoveredRecordings() {
    if (env_.manager && env_.revealFolder) {
        env_.revealFolder(env_.manager->recoveredRecordingsDirectory());
    }
}

Task<void> StorageWork::prepareStorageForModelInstall() {
    // Both stay while the clean-up is awaited: its end writes here.
    const std::shared_ptr<StorageWork> self = shared_from_this();
    const std::shared_ptr<void> owner = env_.retainOwner ? env_.retainOwner() : nullptr;
    if (!env_.manager || env_.latencySensitiveWorkPreventsStorage()) {
        co_return;
    }
    if (modelInstallStorageTask_) {
        const TaskHandle<void> running = *modelInstallStorageTask_;
        try {
            co_await running.value();
        } catch (const std::exception&) {
        }
        co_return;
    }
    const bool automatic = env_.settings.automaticStorageCleanupEnabled.get();
    const auto dictationSchedule =
        automatic ? env_.settings.dictationAudioCleanupSchedule.get() : AudioCleanupSchedule::never;
    const auto noteSchedule =
        automatic ? env_.settings.meetingAudioCleanupSchedule.get() : AudioCleanupSchedule::never;
    const auto manager = env_.manager;
    const Date now = env_.today();
    const TaskHandle<void> task =
        spawn(env_.main, [manager, dictationSchedule, noteSchedule, now]() -> Task<void> {
            co_await manager->performMaintenance(dictationSchedule, noteSchedule, now, false);
        });
    modelInstallStorageTask_ = task;
    bool completed = true;
    try {
        co_await task.value();
    } catch (const std::exception&) {
        // Cancelled, or the clean-up failed: either way it did not complete.
        completed = false;
    }
    if (completed && !task.isCancelled()) {
        env_.settings.markStorageCleanupCompleted(env_.today());
    }
    modelInstallStorageTask_.reset();
    scheduleStorageWorkIfPossible(retryDelay);
}

} // namespace vell

#pragma once

// The app model's storage housekeeping: the queue of decisions about finished recordings'
// audio, the request flags, and the one storage task that works them off one unit at a time,
// only while no latency-sensitive work runs. The file work is the storage-maintenance actor's.
// Without a storage manager every entry point does nothing. Main thread only; the tasks it
// starts hold it weakly.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/AppModel/AudioStorageFinalization.hpp"
#include "VellMac/AppModel/LocalStorageManaging.hpp"
#include "VellMac/AppModel/PublishedProperty.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class AppSettings;

class StorageWork : public std::enable_shared_from_this<StorageWork> {
public:
    struct Environment {
        MainExecutor& main;
        // Monotonic: the pauses between units.
        std::shared_ptr<Clock> clock;
        // The current date, for schedules and the last clean-up stamp.
        std::function<Date()> today;
        AppSettings& settings;
        // None: storage work does nothing.
        std::shared_ptr<LocalStorageManaging> manager;
        // True while dictation, meetings, model preparation or command work must not compete.
        std::function<bool()> latencySensitiveWorkPreventsStorage;
        // Reload what the user may be looking at, with the current search queries.
        std::function<Task<void>()> reloadHistory;
        std::function<Task<void>()> reloadNotes;
        std::function<Task<void>()> reloadMeetings;
        // The local event log: a kind and its detail.
        std::function<void(std::string_view kind, std::string_view detail)> recordEvent;
        // Shows a folder in the file manager.
        std::function<void(const std::filesystem::path&)> revealFolder;
        // The object whose change announcement the properties use: held while a unit runs;
        // none once it is gone, which ends the storage task. Empty: no owner to keep.
        std::function<std::shared_ptr<void>()> retainOwner;
    };

    // `owner` is the change announcement of the object that publishes these properties.
    static std::shared_ptr<StorageWork> make(ChangeAnnouncement& owner, Environment environment);
    // Cancels the pending storage tasks: one waiting out its pause ends then, instead of
    // waiting on the clock for an owner that is gone.
    ~StorageWork();

    // ---- Published -------------------------------------------------------------------------
    PublishedProperty<StorageUsageSnapshot> storageUsage;
    PublishedProperty<bool> storageIsWorking;
    // The result line of a reporting run: "Freed …", a failure, or empty.
    PublishedProperty<std::string> storageMessage;
    // Told when audio the user asked to keep had to be removed for lack of space.
    PublishedProperty<std::optional<std::string>> retainedAudioNotice;

    // ---- Entry points ----------------------------------------------------------------------
    void enqueueAudioStorageFinalization(AudioStorageFinalization work);
    void runStorageMaintenance(bool force);
    void refreshStorageUsage();
    void cleanUpStorage();
    Task<void> prepareStorageForModelInstall();
    void showRecoveredRecordings();
    void scheduleStorageWorkIfPossible(double delay);
    // Latency-sensitive work began: the running units stop at their next check.
    void cancelStorageTasks();
    // The retention settings changed (not called for the values current at start-up).
    void retentionSettingsChanged(bool automaticCleanupEnabled);

    // ---- Read-only views (tests, diagnostics) ------------------------------------------------
    const std::vector<PendingAudioStorageFinalization>& pendingFinalizations() const {
        return queue_;
    }
    bool hasStorageTask() const { return storageTask_.has_value(); }
    bool maintenanceRequested() const { return maintenanceRequested_; }
    bool maintenanceReportsResult() const { return maintenanceReportsResult_; }
    bool snapshotRequested() const { return snapshotRequested_; }

    // "Freed "'s size: decimal units, as a file browser shows sizes ("12 bytes", "340 KB",
    // "1.5 MB", "2.35 GB").
    static std::string formattedFileSize(std::int64_t bytes);

    // The texts this component shows.
    static constexpr std::string_view lowStorageNotice =
        "There wasn\u2019t enough free space to keep a recording\u2019s audio, so it was "
        "removed. Free some space to keep audio again.";

private:
    StorageWork(ChangeAnnouncement& owner, Environment environment);

    bool nothingToDo() const;
    bool dailyCleanupDue() const;
    static Task<void> storageTaskBody(std::weak_ptr<StorageWork> weak, double delay);
    Task<void> performNextStorageWork();
    Task<void> performStorageMaintenance();
    Task<void> performAudioStorageFinalization(PendingAudioStorageFinalization entry);
    Task<void> reloadAfterFinalization(const AudioStorageFinalization& work);
    void requeueFailedDiscards();

    Environment env_;
    std::optional<TaskHandle<void>> storageTask_;
    std::optional<TaskHandle<void>> modelInstallStorageTask_;
    std::vector<PendingAudioStorageFinalization> queue_;
    // Removals that failed; queued again by the next maintenance run.
    std::vector<PendingAudioStorageFinalization> failedDiscards_;
    bool maintenanceRequested_ = false;
    bool maintenanceReportsResult_ = false;
    bool snapshotRequested_ = false;
};

} // namespace vell

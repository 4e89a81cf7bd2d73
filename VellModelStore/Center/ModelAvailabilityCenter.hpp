#pragma once

// The application's one owner of model lifecycle. It owns the store's four actors (installer,
// availability registry, warmer, job store), loads the shipped manifests once, runs the launch
// clean-up and first scan, and turns the actors' event streams into four published values:
// the availability map, the readiness summary, the manifest failure text and the number of
// deferred jobs. Every install, cancellation, repair, removal and warm-up the application asks
// for goes through it, and it answers whether a capture may start with a model.
//
// Threading: main thread only. Every member is called on the main executor given at
// construction and every task it starts runs there, hopping to the actors for their calls;
// the only exception is the launch clean-up, which runs on the shared pool and touches only the
// installer, the paths and the log. Create it with std::make_shared. Tasks hold the center
// strongly while they run, except the three observer loops, which hold it weakly and end with
// it. Stored tasks carry a generation so that a replaced task never clears its successor.

#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellModelStore/Installer/ModelInstaller.hpp"
#include "VellModelStore/Paths/ModelStorePaths.hpp"
#include "VellModelStore/Summary/PreparationSummary.hpp"

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Published.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/InstallEvent.hpp"
#include "VellCore/Models/ModelAvailability.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/WarmReason.hpp"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class AvailabilityRegistry;
class ModelWarmer;
class ModelWarming;
class TranscriptionJobStore;

class ModelAvailabilityCenter : public std::enable_shared_from_this<ModelAvailabilityCenter> {
public:
    using ManifestsByID = ModelManifestCatalog::ManifestsByID;
    // The shipped manifests by model identifier; may throw (the text of the error is published).
    using ManifestLoader = std::function<ManifestsByID()>;
    // The local event log: an event kind and blank-separated key=value details. Any thread.
    using Log = std::function<void(std::string_view kind, std::string_view detail)>;
    // The recognition descriptor the application offers under an identifier, if any.
    using DescriptorLookup =
        std::function<std::optional<ASRModelDescriptor>(const std::string& modelID)>;
    using FailureReporter = std::function<void(const DiagnosticFailure&)>;
    // Main thread.
    using Hook = std::function<void()>;
    // Main thread; awaited on it.
    using AsyncHook = std::function<Task<void>()>;

    struct Actors {
        std::shared_ptr<ModelInstaller> installer;
        std::shared_ptr<AvailabilityRegistry> registry;
        std::shared_ptr<ModelWarmer> warmer;
        std::shared_ptr<TranscriptionJobStore> jobs;
    };

    struct Environment {
        // Where the center's own events go ("model_…", "warm_skipped", …); absent logs nothing.
        Log log;
        // The application's recognition descriptors, for display names and capture verdicts;
        // absent knows none.
        DescriptorLookup descriptor;
        // The host's macOS major version the verdicts compare against (0: not macOS).
        std::int64_t hostMacOSMajorVersion = 0;
    };

    // Stores the paths and actors. `manifestOverride`, when given, is used as the manifests and
    // the loader is never called; an absent loader reads the shipped manifests.
    ModelAvailabilityCenter(MainExecutor& main, ModelStorePaths paths, Actors actors,
                            Environment environment,
                            std::optional<ManifestsByID> manifestOverride = std::nullopt,
                            ManifestLoader manifestLoader = {});
    ~ModelAvailabilityCenter();
    ModelAvailabilityCenter(const ModelAvailabilityCenter&) = delete;
    ModelAvailabilityCenter& operator=(const ModelAvailabilityCenter&) = delete;

    // The center of the running application: the actors over `paths` on the system clock, the
    // live byte streamer, the live retry policy, four files at once, `engineWarmer` loading
    // models into their engines, and the process's event log. Creates no folder.
    static std::shared_ptr<ModelAvailabilityCenter>
    makeLive(MainExecutor& main, ModelStorePaths paths, std::shared_ptr<ModelWarming> engineWarmer,
             DescriptorLookup descriptor);

    // ---- Published values (set on the main thread; every assignment notifies) ------------------

    // The latest map of the registry.
    Published<ModelAvailabilityMap> availability;
    // The readiness line for the application.
    Published<std::optional<PreparationSummary>> ambient;
    // Pending deferred transcription jobs.
    Published<std::int64_t> deferredJobCount{0};
    // The text of the error when the manifests could not be loaded.
    Published<std::optional<std::string>> manifestFailure;

    // ---- Read-only views ----------------------------------------------------------------------

    const ModelStorePaths& paths() const { return paths_; }
    const std::shared_ptr<ModelInstaller>& installer() const { return actors_.installer; }
    const std::shared_ptr<AvailabilityRegistry>& registry() const { return actors_.registry; }
    const std::shared_ptr<ModelWarmer>& warmer() const { return actors_.warmer; }
    const std::shared_ptr<TranscriptionJobStore>& jobs() const { return actors_.jobs; }
    const ManifestsByID& manifests() const { return manifests_; }
    const std::optional<std::string>& primaryModelID() const { return primaryModelID_; }
    bool didStart() const { return didStart_; }
    bool launchedByLoginItem() const { return launchedByLoginItem_; }

    // ---- Hooks (settable at any time; an unset hook is skipped) --------------------------------

    // Asks the app model to run its pending deferred jobs.
    void setRunPendingJobs(Hook hook) { runPendingJobs_ = std::move(hook); }
    // Awaited once per install sequence before its first download.
    void setPrepareForInstall(AsyncHook hook) { prepareForInstall_ = std::move(hook); }
    // The consent-gated error reporter.
    void setReportDiagnosticFailure(FailureReporter hook) {
        reportDiagnosticFailure_ = std::move(hook);
    }

    // ---- Start-up -----------------------------------------------------------------------------

    // Once per process (later calls do nothing): loads the manifests, starts the launch
    // clean-up, the first scan, the observers, the queue restore and the job recovery. Returns
    // at once.
    void start(bool launchedByLoginItem);

    // Ends the center's own work: cancels every task it started (the observers of the actors'
    // streams, the first scan, install sequences, warm-ups, repairs, reconciliations) and waits
    // until all have ended; work such a task starts as it ends is ended the same way. The
    // actors' own work is theirs. The owner awaits it before letting the center, its actors or
    // its main executor go.
    Task<void> shutdown();

    // ---- Launch warm-up -----------------------------------------------------------------------

    // Warms the model and its coupled resources one after another where the warmer decides so.
    void warmOnLaunch(const std::string& modelID);
    // A warm-up request, joined when one runs for the model; none for a model without manifest
    // or one the center does not warm (tensor-library models).
    std::optional<TaskHandle<void>> scheduleWarm(const std::string& modelID, WarmReason reason);
    void warm(const std::string& modelID, WarmReason reason) {
        (void)scheduleWarm(modelID, reason);
    }

    // ---- Questions and failure reports --------------------------------------------------------

    std::optional<ModelManifest> manifest(const std::string& modelID) const;
    // The manifest's asset revision, or "unpinned".
    std::string assetRevision(const std::string& modelID) const;
    bool isInstalled(const std::string& modelID) const;
    // The progress of the first member of the model's installation order that is downloading.
    std::optional<DownloadProgress> downloadProgress(const std::string& modelID) const;
    // For models without a recognition descriptor (voice activity, aligner).
    CaptureVerdict requiredModelVerdict(const std::string& modelID) const;
    CaptureVerdict verdict(const std::string& modelID,
                           const std::optional<ASRModelDescriptor>& descriptor,
                           const std::string& language) const;
    // An engine could not load the model: reports it and marks the model failed (or cold).
    void reportLoadFailure(const std::string& modelID, const std::exception_ptr& error);
    // The store error a load failure is recorded as: a store error as it is, else a load error
    // of the model's runtime (the platform's engine when the model is unknown).
    ModelStoreError loadError(const std::string& modelID, const std::exception_ptr& error) const;
    // A resource of a model failed to load while the model goes on: logs it and repairs it.
    void reportOptionalResourceFailure(const std::string& modelID, const std::string& detail);
    // The readiness line of `map`, naming models by the descriptors and manifests given.
    static std::optional<PreparationSummary>
    summarize(const ModelAvailabilityMap& map, const ManifestsByID& manifests,
              const std::optional<std::string>& primaryModelID, const DescriptorLookup& descriptor);
    // The name the readiness texts use for a model.
    static std::string displayName(const std::string& modelID, const ManifestsByID& manifests,
                                   const DescriptorLookup& descriptor);

    // ---- Launch installs, primary model, automatic installs -----------------------------------

    // Installs the model (with its coupled resources) when the first scan finds it not installed.
    void ensureInstalledOnLaunch(const std::string& modelID);
    void setPrimaryModel(const std::optional<std::string>& modelID);
    // Keeps installing or cancelling the model until its state matches the last wish.
    void setAutomaticInstallDesired(bool desired, const std::string& modelID);

    // ---- Install sequences --------------------------------------------------------------------

    // Requests the model with its coupled resources; false for an unknown model or an invalid
    // coupling graph. Returns at once.
    bool install(const std::string& modelID);

    // ---- Cancellation, repair, removal --------------------------------------------------------

    // Stops the model's install and those of its coupled resources no other model needs.
    void cancelInstall(const std::string& modelID);
    // Forgets the model's warm record, removes its install marker and reinstalls it (proving
    // its files); false for an unknown model; true while an install or repair runs.
    bool repairAfterLoadFailure(const std::string& modelID);
    // An installed model has a coupled resource that is failed or absent and not being fixed.
    bool coupledResourcesNeedRepair(const std::string& modelID) const;
    // True when the caller may go on to remove the model; marks it as being removed.
    bool beginRemoval(const std::string& modelID);
    // Removes the model and its orphaned coupled resources from disk; ends the removal mark.
    Task<ModelRemovalResult> removeDownloadedModel(std::string modelID);

    // ---- Inspection ---------------------------------------------------------------------------

    // Which models each piece of bookkeeping holds right now.
    struct Bookkeeping {
        std::set<std::string> installTasks, installTaskGenerations;
        std::set<std::string> warmDecisionTasks, warmDecisionTaskGenerations;
        std::set<std::string> warmTasks, warmTaskGenerations;
        std::set<std::string> repairTasks, requiredInstallDecisionTasks;
        std::set<std::string> automaticInstallReconciliationTasks, removingModelIDs;
        bool pendingInstallStart = false, pendingInstallCancellation = false;
        bool initialScan = false;
        std::size_t observers = 0;
    };
    Bookkeeping bookkeeping() const;

private:
    using StreamPointer = std::shared_ptr<AsyncStream<InstallEvent>>;
    using Self = std::shared_ptr<ModelAvailabilityCenter>;
    using Weak = std::weak_ptr<ModelAvailabilityCenter>;

    void log(std::string_view kind, const std::string& detail) const;
    bool isInstalledIn(const ModelAvailabilityMap& map, const std::string& modelID) const;
    bool isWarmedHere(const ModelManifest& manifest) const;
    void callRunPendingJobs() const;
    void report(DiagnosticFailure::Stage stage, const DiagnosticCause& cause,
                const std::string& modelID) const;

    // Start-up.
    void observeRegistry();
    void observeWarmer();
    void observeJobs();
    static Task<void> launchCleanUp(std::shared_ptr<ModelInstaller> installer,
                                    std::vector<ModelManifest> manifests, ModelStorePaths paths,
                                    Log log);
    static Task<void> initialScanTask(TaskHandle<void> cleanUp,
                                      std::shared_ptr<AvailabilityRegistry> registry,
                                      std::vector<ModelManifest> manifests,
                                      std::filesystem::path metadata);
    static Task<void> coupledResourcesAfterScan(Self self);
    static Task<void> restoreQueue(Self self, TaskHandle<void> cleanUp,
                                   std::set<std::string> undesired);
    static Task<void> recoverJobs(Self self);
    static Task<void> registryLoop(Weak weak, std::shared_ptr<AvailabilityRegistry> registry);
    static Task<void> warmerLoop(std::shared_ptr<ModelWarmer> warmer,
                                 std::shared_ptr<AvailabilityRegistry> registry);
    static Task<void> jobLoop(Weak weak, std::shared_ptr<TranscriptionJobStore> jobs);

    // Launch warm-up.
    static Task<void> warmDecisionLoop(Self self, std::vector<ModelManifest> kept, UUID generation);
    static Task<void> warmRequest(Self self, ModelManifest manifest, WarmReason reason,
                                  UUID generation);
    void finishWarmTask(const std::string& modelID, const UUID& generation);
    void finishWarmDecisionModel(const std::string& modelID, const UUID& generation);

    // Verdicts.
    bool preparationOwns(const std::string& modelID) const;
    CaptureVerdict ownedVerdict(const std::string& modelID, CaptureVerdict verdict) const;
    static Task<void> loadFailureTask(Self self, std::string modelID, ModelStoreError error);

    // Launch installs and automatic installs.
    static Task<void> requiredInstallDecision(Self self, std::optional<TaskHandle<void>> scan,
                                              std::string modelID);
    void reconcileAutomaticInstall(const std::string& modelID);
    static Task<void> reconciliation(Weak weak, std::string modelID);

    // Install sequences.
    void attachInstallSequence(std::vector<ModelManifest> members, bool stopsAfterFailure);
    static Task<StreamPointer> startSequence(std::optional<TaskHandle<StreamPointer>> previousStart,
                                             std::optional<TaskHandle<void>> pendingCancellation,
                                             AsyncHook prepareForInstall,
                                             std::shared_ptr<ModelInstaller> installer,
                                             ModelManifest first);
    static Task<void> runSequence(Self self, TaskHandle<StreamPointer> start, UUID generation,
                                  std::vector<ModelManifest> members, bool stopsAfterFailure);
    Task<bool> consumeMember(StreamPointer stream, ModelManifest member);
    void finishInstallSequence(const std::vector<std::string>& modelIDs, const UUID& generation);
    void installMissingCoupledResources(const ModelAvailabilityMap& map);

    // Cancellation, repair, removal.
    std::set<std::string> orphanedCoupledResourceModelIDs(const std::string& modelID) const;
    static Task<void> cancellation(Self self, std::optional<TaskHandle<void>> previous,
                                   std::set<std::string> ids, UUID generation);
    static Task<void> repair(Self self, ModelManifest manifest, std::filesystem::path folder,
                             UUID generation);
    void dropTasks(const std::string& modelID);

    // Shut-down: every stored task, taken out of the bookkeeping.
    std::vector<TaskHandle<void>> takeAllTasks();

    MainExecutor& main_;
    ModelStorePaths paths_;
    Actors actors_;
    Environment environment_;
    ManifestLoader manifestLoader_;

    ManifestsByID manifests_;
    std::optional<std::string> primaryModelID_;
    std::map<std::string, TaskHandle<void>> installTasks_;
    std::map<std::string, UUID> installTaskGenerations_;
    std::optional<TaskHandle<StreamPointer>> pendingInstallStart_;
    std::optional<UUID> pendingInstallStartGeneration_;
    std::optional<TaskHandle<void>> pendingInstallCancellation_;
    std::optional<UUID> pendingInstallCancellationGeneration_;
    std::map<std::string, TaskHandle<void>> requiredInstallDecisionTasks_;
    std::map<std::string, bool> automaticInstallDesires_;
    std::map<std::string, TaskHandle<void>> automaticInstallReconciliationTasks_;
    std::map<std::string, TaskHandle<void>> repairTasks_;
    std::map<std::string, UUID> repairTaskGenerations_;
    std::map<std::string, TaskHandle<void>> warmDecisionTasks_;
    std::map<std::string, UUID> warmDecisionTaskGenerations_;
    std::map<std::string, TaskHandle<void>> warmTasks_;
    std::map<std::string, UUID> warmTaskGenerations_;
    std::set<std::string> removingModelIDs_;
    std::vector<TaskHandle<void>> observers_;
    // Load-failure bookkeeping under way; finished ones are pruned as new ones start.
    std::vector<TaskHandle<void>> loadFailureTasks_;
    bool didStart_ = false;
    Hook runPendingJobs_;
    AsyncHook prepareForInstall_;
    FailureReporter reportDiagnosticFailure_;
    bool launchedByLoginItem_ = false;
    std::optional<TaskHandle<void>> initialScan_;
};

} // namespace vell

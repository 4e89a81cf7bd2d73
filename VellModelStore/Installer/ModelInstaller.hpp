#pragma once

// The installer of the model store. It keeps a durable queue of manifests ("install-queue.json"),
// installs one model after another in a single runner (download a few files at once with
// resume and retries, verify, promote into the live folder with rollback), reports every step
// as an InstallEvent to each caller's stream, and keeps the staging area useful and bounded.
//
// Threading: an actor; create it with std::make_shared (its tasks hold it weakly). The
// asynchronous members hop onto its executor; `install` may be called from any thread. The
// synchronous members that read installer state are for its executor (or before any task
// runs); the static members and `stagedByteCount` / `fileAt` are safe from any thread.

#include "VellModelStore/Installer/InstallQueueStore.hpp"
#include "VellModelStore/Paths/ModelStorePaths.hpp"

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Models/InstallEvent.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Protocols/ModelInstalling.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class Clock;
class InstallProgressAccumulator;
class ModelByteStreaming;
class ModelManifestResolver;

// What a removal freed and what it could not delete.
struct ModelRemovalResult {
    // Bytes freed, measured on disk just before each deletion.
    std::int64_t removedBytes = 0;
    // Items whose deletion failed and that still exist.
    std::int64_t failedItemCount = 0;

    bool succeeded() const { return failedItemCount == 0; }
    friend bool operator==(const ModelRemovalResult&, const ModelRemovalResult&) = default;
};

class ModelInstaller final : public ModelInstalling,
                             public std::enable_shared_from_this<ModelInstaller> {
public:
    // How often and how patiently one file is fetched again after a failure.
    struct RetryPolicy {
        // Attempts per file, the first included; at least 1.
        int maximumAttempts = 1;
        // Seconds before the second attempt; doubled for each later one.
        double baseDelay = 0;
        // Upper bound of the doubled delay, in seconds.
        double maximumDelay = 0;

        RetryPolicy(int maximumAttempts, double baseDelay, double maximumDelay);
        // One attempt, no waiting.
        static RetryPolicy none();
        // What the application uses: 5 attempts, 1 s doubling up to 60 s.
        static RetryPolicy live();

        friend bool operator==(const RetryPolicy&, const RetryPolicy&) = default;
    };

    // An event of the log: its kind ("install_…") and blank-separated key=value details.
    using Log = std::function<void(std::string_view kind, std::string_view detail)>;
    using URLBuilder = std::function<std::optional<URL>(const ManifestFile&, const ModelManifest&)>;
    using AvailableBytes = std::function<std::int64_t()>;
    using ManifestsByID = std::map<std::string, ModelManifest, std::less<>>;

    struct Configuration {
        // The store's folders.
        ModelStorePaths paths;
        // Where downloaded bytes come from.
        std::shared_ptr<ModelByteStreaming> streamer;
        // `now` for elapsed times and rates; sleeps between attempts.
        std::shared_ptr<Clock> clock;
        RetryPolicy retryPolicy = RetryPolicy::live();
        // Files of one model downloaded at once; raised to 1.
        int maximumParallelFiles = 4;
        // Free bytes on the model volume; absent asks `paths.availableBytes()`.
        AvailableBytes availableBytes;
        // The download address of a file; absent uses the model hub.
        URLBuilder urlBuilder;
        // The event log; absent logs nothing.
        Log log;
        // The machine the checks read; absent reads this one.
        std::optional<HostEnvironment> host;
        // Completes unpinned manifests before their first download; absent asks the model hub
        // through `streamer` and keeps the completions in the metadata folder.
        std::shared_ptr<ModelManifestResolver> resolver;
    };

    explicit ModelInstaller(Configuration configuration);
    ~ModelInstaller() override;
    ModelInstaller(const ModelInstaller&) = delete;
    ModelInstaller& operator=(const ModelInstaller&) = delete;

    const ModelStorePaths& paths() const { return paths_; }
    const RetryPolicy& retryPolicy() const { return retryPolicy_; }
    int maximumParallelFiles() const { return maximumParallelFiles_; }
    std::int64_t availableBytes() const;
    std::optional<URL> url(const ManifestFile& file, const ModelManifest& manifest) const;
    SerialExecutor& executor() { return executor_; }
    const HostEnvironment& host() const { return host_; }
    const InstallQueueStore& queueStore() const { return queueStore_; }
    const std::shared_ptr<ModelManifestResolver>& resolver() const { return resolver_; }

    // ---- Queue, runner and events -------------------------------------------------------------

    // A stream of the model's install events; any thread. An unpinned manifest stands for its
    // kept completion when there is one; otherwise it is queued as it is and completed from the
    // hub when its install runs. The request joins the installer in call order:
    // refused at once when this machine cannot take the model; answered with the replayed
    // latest event when the model is queued or being installed; otherwise checked for room,
    // inspected on disk (promoted at once when installed, adopted when the unmarked files
    // prove out) and queued. The stream ends after `promoted`, `failed` or `cancelled`.
    AsyncStream<InstallEvent> enqueue(ModelManifest manifest);
    // `enqueue` for callers that hold the installer as a ModelInstalling.
    Task<AsyncStream<InstallEvent>> install(ModelManifest manifest) override;
    // Takes the model out of the queue; when it is being installed, cancels the install and
    // returns once it has ended (its streams then hear `cancelled` from the runner). Otherwise
    // the model's open streams receive `cancelled` and end.
    Task<void> cancel(std::string modelID) override;
    // `downloading` (nothing done yet) while queued or active, else what the live folder holds.
    Task<ModelAssetState> installedState(ModelManifest manifest) override;
    // Puts back the queue of the last launch, refreshed to the shipped manifests and without
    // the excluded models; prunes staging that no queued install uses; starts the runner.
    // Returns the restored manifests; emits nothing.
    Task<std::vector<ModelManifest>> restorePersistedQueue(ManifestsByID currentManifests,
                                                           std::set<std::string> excludingModelIDs);

    // ---- Removal ------------------------------------------------------------------------------

    static constexpr std::string_view retiredTextModelID = "vell.qwen3-0.6b-mlx-4bit";
    static constexpr std::string_view retiredTextModelDirectoryName = "Qwen3-0.6B-MLX-4bit";

    // Takes the model out of the queue (cancelling and awaiting its install when it runs), then
    // deletes its live folder, the staging folder of this revision and any previous copy.
    Task<ModelRemovalResult> remove(ModelManifest manifest);
    // Deletes what the retired text model left: its flat and category folders, its previous
    // copy and its whole staging area. Does not touch the queue.
    ModelRemovalResult removeRetiredTextModelArtifacts() const;
    // Deletes each item that lies inside the models folder (never the folder itself), in order.
    ModelRemovalResult removeItems(const std::vector<std::filesystem::path>& items) const;

    // ---- File downloads with resume and retry -------------------------------------------------

    // Downloads every file of `manifest` into `staging`, at most `maximumParallelFiles()` at once;
    // the first failure cancels the others and is thrown.
    Task<void> downloadFiles(ModelManifest manifest, std::filesystem::path staging,
                             std::shared_ptr<InstallProgressAccumulator> accumulator);
    // The wait before attempt `attempt + 1` after `error`, or none when the error is not
    // retried (not a store error, not retryable, or the attempts are used up). A server's
    // "Retry-After" lengthens the wait up to the policy's maximum delay, never beyond it.
    std::optional<double> retryDelay(const std::exception_ptr& error, int attempt,
                                     double jitter) const;

    // ---- Install preconditions ---------------------------------------------------------------

    // `modelUnsupported` naming the field when one of the names the store's folders are built
    // from is not one plain folder name (see ModelStorePaths::unsafeNameField). Every step
    // that touches files checks it first: a manifest comes from disk (the install queue) and
    // must never lead a folder operation out of the models folder.
    std::optional<ModelStoreError> nameFailure(const ModelManifest& manifest) const;
    // The processor and system check of `manifest` against `host()`.
    std::optional<ModelStoreError> platformFailure(const ModelManifest& manifest) const;
    // The name check, the platform check, then room for what is still to be downloaded (less what
    // is staged, in full or as ".part", and what the live install can lend) plus the specialisation
    // budget: `insufficientDisk` with both byte counts when `availableBytes()` is short.
    std::optional<ModelStoreError> preconditionFailure(const ModelManifest& manifest) const;

    // ---- Staging reuse, pruning and disk space ----------------------------------------------

    // When the live install holds the same assets (same model and revisions) but its marker
    // lists other counts, hard-links each of its files that the staging folder lacks and that
    // has the manifest's size into `staging`. Returns the linked bytes; failures skip a file.
    std::int64_t seedStagingFromMatchingInstall(const ModelManifest& manifest,
                                                const std::filesystem::path& staging) const;
    // The bytes seeding would link, without linking.
    std::int64_t reusableInstalledByteCount(const ModelManifest& manifest,
                                            const std::filesystem::path& staging) const;
    // The size of the item at `path`; 0 when it is missing or unreadable.
    static std::int64_t stagedByteCount(const std::filesystem::path& path);
    static bool fileAt(const std::filesystem::path& path, std::int64_t size);
    // Bytes the regular files below `path` occupy on disk (allocated blocks, so holes of sparse
    // files do not count); links are not followed. 0 for a missing path.
    static std::int64_t allocatedSize(const std::filesystem::path& path);
    // True when `error`, or one of the errors nested in it (eight in all), is "no space left on
    // device" or "disk quota exceeded".
    static bool isDiskFull(const std::exception_ptr& error);

    // Removes the staging folders of queued manifests whose model, revision or category is no
    // longer current. A folder that would lie outside the staging root is refused and logged.
    void discardObsoleteStaging(const std::vector<ModelManifest>& queued,
                                const ManifestsByID& currentManifests) const;
    // Removes everything under the staging root that none of `preserving` uses, and model
    // folders left empty. Nothing outside the staging root is touched.
    void discardAbandonedStaging(const std::vector<ModelManifest>& preserving) const;

private:
    using Continuation = AsyncStream<InstallEvent>::Continuation;

    std::optional<std::filesystem::path> matchingInstallFolder(const ModelManifest& manifest) const;
    void log(std::string_view kind, const std::string& detail) const;

    // Actor-isolated steps of the queue.
    void attach(const Continuation& continuation, const ModelManifest& manifest);
    bool isQueuedOrActive(const std::string& modelID) const;
    void replay(const Continuation& continuation, const ModelManifest& manifest);
    void emit(const std::string& modelID, const std::string& revision, InstallEvent::Kind kind,
              std::optional<DiagnosticCause> failureCause = std::nullopt);
    // `emit` from a download task: queued onto the actor, in order.
    void emitFromTask(const std::string& modelID, const std::string& revision,
                      InstallEvent::Kind kind);
    void finishSubscribers(const std::string& modelID);
    UUID correlationID(const ModelManifest& manifest);
    std::int64_t milliseconds(double since) const;
    void persistQueue();
    // Takes `modelID` out of the queue (persisted) and stops its install if it is the active one,
    // waiting for it to end; true when an active install was stopped. On the actor.
    Task<bool> withdraw(std::string modelID);
    void startRunnerIfNeeded();
    static Task<void> runner(std::weak_ptr<ModelInstaller> weak);
    Task<void> run(ModelManifest manifest);
    void reportFailure(const ModelManifest& manifest, const std::exception_ptr& failure);
    static Task<void> adoption(std::weak_ptr<ModelInstaller> weak, ModelManifest manifest,
                               std::filesystem::path live);

    // The install run.
    static Task<void> installTask(std::weak_ptr<ModelInstaller> weak, ModelManifest manifest);
    Task<void> performInstall(ModelManifest manifest);
    std::filesystem::path promote(const ModelManifest& manifest,
                                  const std::filesystem::path& staging);
    void finishAdoption(const ModelManifest& manifest, const std::filesystem::path& live,
                        bool provable);
    void adopt(const ModelManifest& manifest, const std::filesystem::path& live);

    // The downloads.
    Task<void> download(ManifestFile file, ModelManifest manifest, std::filesystem::path staging,
                        std::shared_ptr<InstallProgressAccumulator> accumulator);
    Task<void> fetch(URL url, std::filesystem::path partial, ManifestFile file,
                     ModelManifest manifest,
                     std::shared_ptr<InstallProgressAccumulator> accumulator);
    void publishProgress(const ModelManifest& manifest, InstallProgressAccumulator& accumulator);
    // Announces a finished file from the actor itself, before the file counts as done: the
    // run only moves on to verification once every file has finished, so each file's
    // announcement reaches the streams before the verification event does.
    Task<void> announceFinishedFile(const ModelManifest& manifest,
                                    const InstallProgressAccumulator& accumulator);

    ModelStorePaths paths_;
    std::shared_ptr<ModelByteStreaming> streamer_;
    std::shared_ptr<Clock> clock_;
    RetryPolicy retryPolicy_;
    int maximumParallelFiles_;
    AvailableBytes availableBytes_;
    URLBuilder urlBuilder_;
    Log log_;
    HostEnvironment host_;
    std::shared_ptr<ModelManifestResolver> resolver_;
    InstallQueueStore queueStore_;
    SerialExecutor executor_;

    // Isolated to the actor.
    std::vector<ModelManifest> pending_;
    std::map<std::string, std::vector<Continuation>> subscribers_;
    std::map<std::string, InstallEvent> latestEvents_;
    bool runnerActive_ = false;
    std::optional<std::string> activeModelID_;
    std::optional<ModelManifest> resumableActiveManifest_;
    std::optional<TaskHandle<void>> activeWork_;
    std::map<std::string, UUID> correlationIDs_;
};

} // namespace vell

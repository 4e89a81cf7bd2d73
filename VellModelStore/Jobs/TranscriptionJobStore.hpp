#pragma once

// The deferred transcription jobs: every job in memory and in a file of its own
// ("job-<UUID>.json"), recovered once per process, moved through pending, running and failed,
// removed when done, and announced to subscribers as JobEvents. The store never starts work
// and never waits; retrying means leaving a job pending for the runner's next pass.
//
// Threading: an actor; create it with std::make_shared (ended subscriptions are removed by a
// task that holds it weakly). Every member hops onto its executor and runs without suspending.

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Dictation/TranscriptionJob.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace vell {

class Clock;

class TranscriptionJobStore : public std::enable_shared_from_this<TranscriptionJobStore> {
public:
    static constexpr std::int64_t maximumAttempts = 5;
    using Log = std::function<void(std::string_view kind, std::string_view detail)>;
    using ManifestsByID = std::map<std::string, ModelManifest, std::less<>>;
    // The manifests shipped with the application, for moving jobs off retired models.
    using ShippedManifests = std::function<ManifestsByID()>;

    TranscriptionJobStore(std::filesystem::path directory, std::shared_ptr<Clock> clock, Log log,
                          ShippedManifests shippedManifests = {});

    Task<AsyncStream<JobEvent>> events();
    // Recovers first when that has not happened yet; throws when the job's file cannot be
    // written (the job is then not kept).
    Task<TranscriptionJob> enqueue(TranscriptionJob job, bool deferred);
    Task<std::optional<TranscriptionJob>> job(UUID id);
    // Pending jobs, oldest first.
    Task<std::vector<TranscriptionJob>> pendingJobs();
    Task<std::vector<TranscriptionJob>> allJobs();
    // Once per process: loads the folder, returns interrupted and pending jobs as pending (not
    // to be inserted automatically), deletes completed ones. Later calls give `pendingJobs()`.
    Task<std::vector<TranscriptionJob>> recoverAtLaunch();
    // Throws when the file cannot be written (memory already says running).
    Task<void> markRunning(UUID id);
    Task<void> markCompleted(UUID id, std::int64_t characterCount);
    Task<void> pauseForForegroundCapture(UUID id);
    // Pending again while the failure is retryable and attempts remain, else failed.
    Task<void> markFailed(UUID id, std::optional<ModelStoreError> error, std::string message,
                          std::int64_t maximumAttempts);
    Task<void> discard(UUID id);

    // "job-<UUID>.json" of `id` inside the folder.
    std::filesystem::path fileFor(const UUID& id) const;

private:
    void persist(const TranscriptionJob& job) const;
    void removeFile(const UUID& id) const;
    std::map<UUID, TranscriptionJob> loadAll() const;
    TranscriptionJob migratingRetiredModel(TranscriptionJob job) const;
    std::vector<TranscriptionJob> ordered(bool pendingOnly) const;
    std::vector<TranscriptionJob> recover();
    void emit(const JobEvent& event);
    void log(std::string_view kind, const std::string& detail) const;

    std::filesystem::path directory_;
    std::shared_ptr<Clock> clock_;
    Log log_;
    ShippedManifests shippedManifests_;
    SerialExecutor executor_;
    // Isolated to the actor.
    bool didRecover_ = false;
    std::map<UUID, TranscriptionJob> jobs_;
    std::map<UUID, AsyncStream<JobEvent>::Continuation> continuations_;
};

} // namespace vell

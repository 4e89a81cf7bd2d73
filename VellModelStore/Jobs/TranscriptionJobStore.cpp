#include "VellModelStore/Jobs/TranscriptionJobStore.hpp"

#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ModelIDs.hpp"
#include "VellModelStore/Catalog/ModelManifestCatalog.hpp"
#include "VellModelStore/Files/AtomicFile.hpp"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace vell {

namespace fs = std::filesystem;

namespace {

std::string seconds(double duration) {
    if (!std::isfinite(duration)) {
        return "0";
    }
    return std::to_string(static_cast<long long>(std::trunc(duration)));
}

std::optional<std::string_view> replacementFor(std::string_view modelID) {
    if (modelID == ASRModelIDs::qwen3ASRInt8 || modelID == ASRModelIDs::qwen3ASRF32) {
        return ASRModelIDs::qwen3ASRZeroPoint6BMLX8Bit;
    }
    if (modelID == ASRModelIDs::cohereTranscribeMLX8Bit) {
        return ASRModelIDs::cohereTranscribeMLX5Bit;
    }
    return std::nullopt;
}

} // namespace

TranscriptionJobStore::TranscriptionJobStore(fs::path directory, std::shared_ptr<Clock> clock,
                                             Log log, ShippedManifests shippedManifests)
    : directory_(std::move(directory)), clock_(std::move(clock)), log_(std::move(log)),
      shippedManifests_(std::move(shippedManifests)) {
    if (!shippedManifests_) {
        shippedManifests_ = [] { return ModelManifestCatalog::bundledByModelID(); };
    }
}

fs::path TranscriptionJobStore::fileFor(const UUID& id) const {
    return directory_ / ("job-" + id.uuidString() + ".json");
}

void TranscriptionJobStore::log(std::string_view kind, const std::string& detail) const {
    if (log_) {
        log_(kind, detail);
    }
}

void TranscriptionJobStore::persist(const TranscriptionJob& job) const {
    fs::create_directories(directory_);
    files::writeAtomically(fileFor(job.id), encodeJSON(job));
}

void TranscriptionJobStore::removeFile(const UUID& id) const {
    std::error_code ignored;
    fs::remove(fileFor(id), ignored);
}

std::map<UUID, TranscriptionJob> TranscriptionJobStore::loadAll() const {
    std::map<UUID, TranscriptionJob> loaded;
    std::error_code error;
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(directory_, error), end; !error && it != end;
         it.increment(error)) {
        entries.push_back(it->path());
    }
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (!entry.filename().string().starts_with("job-")) {
            continue;
        }
        // Only the folder's own files: a link could lead the read anywhere.
        struct stat info {};
        if (::lstat(entry.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        const auto contents = AtomicFile::read(entry);
        if (!contents) {
            continue;
        }
        try {
            auto job = decodeJSON<TranscriptionJob>(*contents);
            const UUID id = job.id;
            loaded.insert_or_assign(id, std::move(job));
        } catch (const std::exception&) {
            // Left on disk, skipped.
        }
    }
    return loaded;
}

TranscriptionJob TranscriptionJobStore::migratingRetiredModel(TranscriptionJob job) const {
    const auto replacement = replacementFor(job.modelID);
    if (!replacement) {
        return job;
    }
    ManifestsByID shipped;
    try {
        shipped = shippedManifests_();
    } catch (const std::exception&) {
        return job;
    }
    const auto manifest = shipped.find(*replacement);
    if (manifest == shipped.end()) {
        return job;
    }
    job.modelID = std::string(*replacement);
    job.assetRevision = manifest->second.assetRevision;
    job.dictionaryStrength = job.resolvedDictionaryStrength();
    return job;
}

std::vector<TranscriptionJob> TranscriptionJobStore::ordered(bool pendingOnly) const {
    std::vector<TranscriptionJob> result;
    for (const auto& [id, job] : jobs_) {
        if (!pendingOnly || job.status.statusCase() == TranscriptionJobStatus::Case::pending) {
            result.push_back(job);
        }
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const TranscriptionJob& a, const TranscriptionJob& b) {
                         return a.createdAt < b.createdAt;
                     });
    return result;
}

void TranscriptionJobStore::emit(const JobEvent& event) {
    for (const auto& [id, continuation] : continuations_) {
        continuation.yield(event);
    }
}

std::vector<TranscriptionJob> TranscriptionJobStore::recover() {
    if (didRecover_) {
        return ordered(true);
    }
    didRecover_ = true;
    jobs_.clear();
    for (auto& [id, job] : loadAll()) {
        jobs_.insert_or_assign(id, migratingRetiredModel(std::move(job)));
    }
    std::vector<TranscriptionJob> recovered;
    std::vector<UUID> completed;
    for (auto& [id, job] : jobs_) {
        const auto status = job.status.statusCase();
        if (status == TranscriptionJobStatus::Case::pending ||
            status == TranscriptionJobStatus::Case::running) {
            job.status = TranscriptionJobStatus::pending();
            job.mayAutoInsert = false;
            try {
                persist(job);
            } catch (const std::exception&) {
            }
            recovered.push_back(job);
            log("job_recovered", "job=" + id.uuidString() + " model=" + job.modelID +
                                     " attempts=" + std::to_string(job.attemptCount));
            emit(JobEvent{id, job.modelID, JobEvent::Kind::recovered()});
        } else if (status == TranscriptionJobStatus::Case::completed) {
            completed.push_back(id);
        }
    }
    for (const auto& id : completed) {
        jobs_.erase(id);
        removeFile(id);
    }
    std::stable_sort(recovered.begin(), recovered.end(),
                     [](const TranscriptionJob& a, const TranscriptionJob& b) {
                         return a.createdAt < b.createdAt;
                     });
    return recovered;
}

Task<AsyncStream<JobEvent>> TranscriptionJobStore::events() {
    co_await resumeOn(executor_);
    auto made = AsyncStream<JobEvent>::make();
    const UUID id = UUID::random();
    continuations_.emplace(id, made.second);
    std::weak_ptr<TranscriptionJobStore> weak = weak_from_this();
    made.second.onTermination([weak, id](StreamTermination) {
        if (auto self = weak.lock()) {
            // The job keeps the store, so the store's executor never goes with it queued.
            self->executor_.schedule([self, id] { self->continuations_.erase(id); });
        }
    });
    co_return std::move(made.first);
}

Task<TranscriptionJob> TranscriptionJobStore::enqueue(TranscriptionJob job, bool deferred) {
    co_await resumeOn(executor_);
    (void)recover();
    persist(job);
    jobs_.insert_or_assign(job.id, job);
    log(deferred ? "job_deferred" : "job_enqueued",
        "job=" + job.id.uuidString() + " model=" + job.modelID + " rev=" + job.assetRevision +
            " seconds=" + seconds(job.audio.duration));
    emit(JobEvent{job.id, job.modelID, JobEvent::Kind::enqueued(deferred)});
    co_return job;
}

Task<std::optional<TranscriptionJob>> TranscriptionJobStore::job(UUID id) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    co_return found == jobs_.end() ? std::nullopt : std::optional<TranscriptionJob>(found->second);
}

Task<std::vector<TranscriptionJob>> TranscriptionJobStore::pendingJobs() {
    co_await resumeOn(executor_);
    co_return ordered(true);
}

Task<std::vector<TranscriptionJob>> TranscriptionJobStore::allJobs() {
    co_await resumeOn(executor_);
    co_return ordered(false);
}

Task<std::vector<TranscriptionJob>> TranscriptionJobStore::recoverAtLaunch() {
    co_await resumeOn(executor_);
    co_return recover();
}

Task<void> TranscriptionJobStore::markRunning(UUID id) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) {
        co_return;
    }
    TranscriptionJob& job = found->second;
    job.status = TranscriptionJobStatus::running();
    job.attemptCount += 1;
    persist(job);
    log("job_started", "job=" + id.uuidString() + " model=" + job.modelID +
                           " attempt=" + std::to_string(job.attemptCount));
    emit(JobEvent{id, job.modelID, JobEvent::Kind::started()});
}

Task<void> TranscriptionJobStore::markCompleted(UUID id, std::int64_t characterCount) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end() ||
        found->second.status.statusCase() == TranscriptionJobStatus::Case::completed) {
        co_return;
    }
    const std::string modelID = found->second.modelID;
    jobs_.erase(found);
    removeFile(id);
    log("job_committed", "job=" + id.uuidString() + " model=" + modelID +
                             " characters=" + std::to_string(characterCount));
    emit(JobEvent{id, modelID, JobEvent::Kind::completed(characterCount)});
}

Task<void> TranscriptionJobStore::pauseForForegroundCapture(UUID id) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end() ||
        found->second.status.statusCase() != TranscriptionJobStatus::Case::running) {
        co_return;
    }
    TranscriptionJob& job = found->second;
    job.status = TranscriptionJobStatus::pending();
    job.attemptCount = std::max<std::int64_t>(job.attemptCount - 1, 0);
    job.lastError.reset();
    try {
        persist(job);
    } catch (const std::exception&) {
    }
    log("job_paused",
        "job=" + id.uuidString() + " model=" + job.modelID + " reason=foregroundCapture");
    emit(JobEvent{id, job.modelID, JobEvent::Kind::paused()});
}

Task<void> TranscriptionJobStore::markFailed(UUID id, std::optional<ModelStoreError> error,
                                             std::string message, std::int64_t maximumAttempts) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) {
        co_return;
    }
    TranscriptionJob& job = found->second;
    const bool retryable = !error || error->isRetryable();
    const bool retry = retryable && job.attemptCount < maximumAttempts;
    job.status =
        retry ? TranscriptionJobStatus::pending() : TranscriptionJobStatus::failed(message);
    job.lastError = error;
    try {
        persist(job);
    } catch (const std::exception&) {
    }
    log("job_failed", "job=" + id.uuidString() + " model=" + job.modelID + " class=" +
                          (error ? std::string(error->classification()) : std::string("unknown")) +
                          " attempt=" + std::to_string(job.attemptCount) +
                          " retryable=" + (retry ? "true" : "false"));
    emit(JobEvent{id, job.modelID, JobEvent::Kind::failed(message)});
}

Task<void> TranscriptionJobStore::discard(UUID id) {
    co_await resumeOn(executor_);
    const auto found = jobs_.find(id);
    if (found == jobs_.end()) {
        co_return;
    }
    const std::string modelID = found->second.modelID;
    jobs_.erase(found);
    removeFile(id);
    emit(JobEvent{id, modelID, JobEvent::Kind::completed(0)});
}

} // namespace vell

#include "VellModelStore/Jobs/TranscriptionJobStore.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace vell {
namespace {

namespace fs = std::filesystem;
using Status = TranscriptionJobStatus::Case;
using modelstore_test::TemporaryFolder;

TranscriptionJob makeJob(double createdAt, std::string modelID = "vell.parakeet",
                         TranscriptionJobStatus status = TranscriptionJobStatus::pending(),
                         std::int64_t attempts = 0) {
    TranscriptionJob job;
    job.id = UUID::random();
    job.audio.fileURL = URL::fileURL("/recordings/meeting.caf");
    job.audio.duration = 61.9;
    job.createdAt = Date(createdAt);
    job.modelID = std::move(modelID);
    job.assetRevision = "r1";
    job.language = "en";
    job.status = std::move(status);
    job.attemptCount = attempts;
    job.mayAutoInsert = true;
    return job;
}

class JobStore : public ::testing::Test {
protected:
    std::shared_ptr<TranscriptionJobStore> make() {
        return std::make_shared<TranscriptionJobStore>(
            directory(), clock,
            [this](std::string_view kind, std::string_view detail) {
                std::lock_guard lock(mutex);
                logged.push_back(std::string(kind) + " " + std::string(detail));
            },
            [this] { return shipped; });
    }
    fs::path directory() const { return folder.path() / "Models/.metadata/Jobs"; }
    void writeJobFile(const TranscriptionJob& job, const std::string& name = "") {
        modelstore_test::writeFile(
            directory() / (name.empty() ? "job-" + job.id.uuidString() + ".json" : name),
            encodeJSON(job));
    }
    std::vector<std::string> logKinds() {
        std::lock_guard lock(mutex);
        std::vector<std::string> kinds;
        for (const auto& line : logged)
            kinds.push_back(line.substr(0, line.find(' ')));
        return kinds;
    }
    std::shared_ptr<AsyncStream<JobEvent>> subscribe(TranscriptionJobStore& store) {
        auto opening = [&]() -> Task<std::shared_ptr<AsyncStream<JobEvent>>> {
            auto stream = co_await store.events();
            co_return std::make_shared<AsyncStream<JobEvent>>(std::move(stream));
        };
        return blockingWait(opening());
    }
    static std::vector<JobEvent::Kind> read(AsyncStream<JobEvent>& stream, int count) {
        auto reader = [&]() -> Task<std::vector<JobEvent::Kind>> {
            std::vector<JobEvent::Kind> kinds;
            for (int i = 0; i < count; ++i)
                kinds.push_back((*co_await stream.next()).kind);
            co_return kinds;
        };
        return blockingWait(reader());
    }

    TemporaryFolder folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    TranscriptionJobStore::ManifestsByID shipped;
    std::mutex mutex;
    std::vector<std::string> logged;
};

TEST_F(JobStore, RecoveryTakesUpInterruptedJobsOnceAndClearsFinishedOnes) {
    ModelManifest replacement;
    replacement.modelID = "vell.qwen3-asr-0.6b-mlx-8bit";
    replacement.assetRevision = "mlx-3";
    shipped.emplace(replacement.modelID, replacement);

    const auto running = makeJob(30, "vell.parakeet", TranscriptionJobStatus::running(), 2);
    const auto pending = makeJob(10, "vell.qwen3-asr-0.6b-f32");
    const auto completed = makeJob(5, "vell.parakeet", TranscriptionJobStatus::completed());
    const auto failed = makeJob(1, "vell.parakeet", TranscriptionJobStatus::failed("gave up"), 5);
    const auto renamed = makeJob(20);
    writeJobFile(running);
    writeJobFile(pending);
    writeJobFile(completed);
    writeJobFile(failed);
    writeJobFile(renamed, "job-00000000-0000-0000-0000-000000000001.json");
    modelstore_test::writeFile(directory() / "job-broken.json", "{not json");
    modelstore_test::writeFile(directory() / "notes.txt", "ignored");
    // A job file that is a link to somewhere else is not followed.
    const auto elsewhere = makeJob(2);
    modelstore_test::writeFile(folder.path() / "elsewhere.json", encodeJSON(elsewhere));
    fs::create_symlink(folder.path() / "elsewhere.json", directory() / "job-link.json");

    auto store = make();
    const auto recovered = blockingWait(store->recoverAtLaunch());
    ASSERT_EQ(recovered.size(), 3u);
    EXPECT_EQ(recovered[0].id, pending.id);
    EXPECT_EQ(recovered[0].modelID, "vell.qwen3-asr-0.6b-mlx-8bit");
    EXPECT_EQ(recovered[0].assetRevision, "mlx-3");
    EXPECT_EQ(recovered[0].dictionaryStrength, DictionaryStrength::balanced());
    EXPECT_EQ(recovered[1].id, renamed.id);
    EXPECT_EQ(recovered[2].id, running.id);
    EXPECT_EQ(recovered[2].status.statusCase(), Status::pending);
    EXPECT_EQ(recovered[2].attemptCount, 2);
    EXPECT_FALSE(recovered[2].mayAutoInsert);
    const auto onDisk =
        decodeJSON<TranscriptionJob>(modelstore_test::readFile(store->fileFor(running.id)));
    EXPECT_EQ(onDisk.status.statusCase(), Status::pending);

    EXPECT_FALSE(fs::exists(store->fileFor(completed.id)));
    EXPECT_TRUE(fs::exists(store->fileFor(failed.id)));
    EXPECT_TRUE(fs::exists(directory() / "job-broken.json"));
    EXPECT_EQ(blockingWait(store->allJobs()).size(), 4u);
    EXPECT_EQ(blockingWait(store->pendingJobs()).size(), 3u);
    EXPECT_EQ(blockingWait(store->job(elsewhere.id)), std::nullopt);
    EXPECT_EQ(logKinds(), (std::vector<std::string>(3, "job_recovered")));

    EXPECT_EQ(blockingWait(store->recoverAtLaunch()).size(), 3u);
    EXPECT_EQ(logKinds().size(), 3u);
}

TEST_F(JobStore, AttemptsFailuresAndPauses) {
    auto store = make();
    auto events = subscribe(*store);
    auto job = blockingWait(store->enqueue(makeJob(1), true));
    EXPECT_TRUE(fs::exists(store->fileFor(job.id)));
    {
        std::lock_guard lock(mutex);
        EXPECT_EQ(logged.back(), "job_deferred job=" + job.id.uuidString() +
                                     " model=vell.parakeet rev=r1 seconds=61");
    }
    using E = ModelStoreError;
    struct Row {
        const char* name;
        std::optional<E> error;
        int runs; // markRunning calls before the failure
        Status status;
        std::string logTail;
    };
    const Row rows[] = {
        {"no error, first attempt", std::nullopt, 1, Status::pending,
         "class=unknown attempt=1 retryable=true"},
        {"busy server", E(E::HTTPStatus{503, std::nullopt}), 1, Status::pending,
         "class=httpStatus attempt=2 retryable=true"},
        {"rate limited", E(E::HTTPStatus{429, std::nullopt}), 1, Status::pending,
         "class=httpStatus attempt=3 retryable=true"},
        {"not found", E(E::HTTPStatus{404, std::nullopt}), 0, Status::failed,
         "class=httpStatus attempt=3 retryable=false"},
        {"retryable at the limit", E(E::Transport{28, true}), 2, Status::failed,
         "class=transport attempt=5 retryable=false"},
    };
    for (const auto& row : rows) {
        for (int i = 0; i < row.runs; ++i)
            blockingWait(store->markRunning(job.id));
        blockingWait(store->markFailed(job.id, row.error, "failed: " + std::string(row.name), 5));
        const auto now = *blockingWait(store->job(job.id));
        EXPECT_EQ(now.status.statusCase(), row.status) << row.name;
        EXPECT_EQ(now.lastError, row.error) << row.name;
        std::lock_guard lock(mutex);
        EXPECT_TRUE(logged.back().ends_with(row.logTail)) << logged.back();
    }
    // Yielding to live speech hands the attempt back, and only from running.
    auto second = blockingWait(store->enqueue(makeJob(2), false));
    blockingWait(store->pauseForForegroundCapture(second.id));
    blockingWait(store->markRunning(second.id));
    blockingWait(store->pauseForForegroundCapture(second.id));
    const auto paused = *blockingWait(store->job(second.id));
    EXPECT_EQ(paused.status.statusCase(), Status::pending);
    EXPECT_EQ(paused.attemptCount, 0);

    blockingWait(store->markCompleted(UUID::random(), 10));
    blockingWait(store->markCompleted(second.id, 120));
    blockingWait(store->discard(job.id));
    EXPECT_FALSE(fs::exists(store->fileFor(second.id)));
    EXPECT_FALSE(fs::exists(store->fileFor(job.id)));
    EXPECT_TRUE(blockingWait(store->allJobs()).empty());

    const auto kinds = read(*events, 16);
    EXPECT_EQ(kinds.front(), JobEvent::Kind::enqueued(true));
    EXPECT_EQ(kinds[kinds.size() - 2], JobEvent::Kind::completed(120));
    EXPECT_EQ(kinds.back(), JobEvent::Kind::completed(0));
    EXPECT_EQ(logKinds().back(), "job_committed");
}

TEST_F(JobStore, AFailedSaveKeepsTheJobOut) {
    // The jobs folder's place is taken by a file.
    modelstore_test::writeFile(directory(), "in the way");
    auto store = make();
    EXPECT_ANY_THROW(blockingWait(store->enqueue(makeJob(1), false)));
    EXPECT_TRUE(blockingWait(store->allJobs()).empty());
    EXPECT_TRUE(logKinds().empty());
}

} // namespace
} // namespace vell

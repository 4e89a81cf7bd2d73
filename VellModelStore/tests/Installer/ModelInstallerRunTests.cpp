// The installer end to end: a model hub on 127.0.0.1, real files in a temporary store, the
// live byte streamer, and a clock whose sleeps are recorded instead of waited. Nothing here
// waits on the wall clock for an outcome: waits are on conditions, and the only time limits
// guard against a hung test, long enough for a heavily loaded machine.

#include "VellModelStore/Installer/ModelInstaller.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellModelStore/Install/InstallMarker.hpp"
#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/Network/ModelRepositoryAssetSource.hpp"
#include "VellModelStore/tests/ModelHub.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

namespace vell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using E = ModelStoreError;
using Case = InstallEvent::Kind::Case;
using modelstore_test::Answer;
using modelstore_test::collect;
using modelstore_test::ModelHub;
using modelstore_test::TemporaryFolder;
using modelstore_test::TestFile;

// Time stands still; sleeps are recorded and return at once, or (when `blockSleeps`) last
// until their task is cancelled.
class RecordingClock final : public Clock {
public:
    double now() const override { return 800'000'000.0; }
    Task<void> sleepUntil(double deadline) override {
        {
            std::lock_guard lock(mutex);
            sleeps.push_back(deadline - now());
        }
        slept.notify();
        if (blockSleeps) {
            co_await never.sleepUntil(1e18);
        }
    }
    std::vector<double> recorded() {
        std::lock_guard lock(mutex);
        return sleeps;
    }
    std::atomic<bool> blockSleeps{false};
    vell::testing::Signal slept;

private:
    std::mutex mutex;
    std::vector<double> sleeps;
    ManualClock never;
};

struct Logged {
    std::string kind, detail;
};

const std::vector<TestFile> modelFiles = {
    {"config.json", R"({"layers":2})"},
    {"weights/model.bin", std::string(200'000, 'w')},
    {"vocab.txt", "alpha\nbeta\ngamma\n"},
};

class Installer : public ::testing::Test {
protected:
    Installer() {
        for (const auto& file : modelFiles)
            hub.put(file.path, file.contents);
        manifest = modelstore_test::manifestWith("vell.test-model", modelFiles);
        manifest.repository = "owner/model";
        manifest.repositoryRevision = "main";
    }

    std::shared_ptr<ModelInstaller> makeInstaller(ModelInstaller::RetryPolicy policy = {3, 1.0,
                                                                                        60.0},
                                                  std::int64_t available = std::int64_t{1} << 40) {
        CurlByteStreamer::Settings settings;
        settings.allowedProtocols = "http,https";
        // Only a guard: no scenario here relies on a transfer timing out.
        settings.idleTimeoutSeconds = 30;
        ModelInstaller::Configuration configuration;
        configuration.paths = {root(), "Vell One"};
        configuration.streamer = std::make_shared<CurlByteStreamer>(settings);
        configuration.clock = clock;
        configuration.retryPolicy = policy;
        configuration.maximumParallelFiles = 2;
        configuration.availableBytes = [available] { return available; };
        const auto hubSettings = hub.settings();
        configuration.urlBuilder = [hubSettings](const ManifestFile& file, const ModelManifest& m) {
            return ModelRepositoryAssetSource::url(file, m, hubSettings);
        };
        configuration.log = [this](std::string_view kind, std::string_view detail) {
            std::lock_guard lock(logMutex);
            logged.push_back({std::string(kind), std::string(detail)});
        };
        HostEnvironment host;
        host.loadsCompiledModelBundles = true;
        configuration.host = host;
        return std::make_shared<ModelInstaller>(std::move(configuration));
    }

    static std::vector<Case> kinds(const std::vector<InstallEvent>& events,
                                   bool withProgress = false) {
        std::vector<Case> result;
        for (const auto& event : events) {
            if (withProgress || event.kind.kind() != Case::progressed)
                result.push_back(event.kind.kind());
        }
        return result;
    }

    bool wasRequested(const std::string& path) {
        const auto requests = hub.requests();
        return std::find(requests.begin(), requests.end(), path) != requests.end();
    }

    std::vector<std::string> logKinds() {
        std::lock_guard lock(logMutex);
        std::vector<std::string> result;
        for (const auto& line : logged)
            result.push_back(line.kind);
        return result;
    }
    std::vector<Logged> logLines(std::string_view kind) {
        std::lock_guard lock(logMutex);
        std::vector<Logged> result;
        for (const auto& line : logged)
            if (line.kind == kind)
                result.push_back(line);
        return result;
    }

    fs::path live() const {
        return ModelStorePaths{root(), "Vell One"}.installedDirectory(manifest);
    }
    fs::path staging() const {
        return ModelStorePaths{root(), "Vell One"}.stagingDirectory(manifest);
    }
    fs::path queueFile() const { return root() / "Vell One/Models/.metadata/install-queue.json"; }

    void expectInstalled() {
        for (const auto& file : modelFiles) {
            EXPECT_TRUE(modelstore_test::readFile(live() / file.path) == file.contents)
                << file.path;
        }
        const auto marker = InstallMarker::read(live());
        ASSERT_TRUE(marker.has_value());
        EXPECT_TRUE(marker->matches(manifest));
    }

    // A new, empty store for the next scenario of a table.
    void freshStore() {
        folder = std::make_unique<TemporaryFolder>();
        std::lock_guard lock(logMutex);
        logged.clear();
    }
    const fs::path& root() const { return folder->path(); }

    ModelHub hub;
    std::unique_ptr<TemporaryFolder> folder = std::make_unique<TemporaryFolder>();
    std::shared_ptr<RecordingClock> clock = std::make_shared<RecordingClock>();
    ModelManifest manifest;
    std::mutex logMutex;
    std::vector<Logged> logged;
};

TEST_F(Installer, DownloadsVerifiesAndPromotesAModel) {
    auto installer = makeInstaller();
    const auto events = collect(installer->enqueue(manifest));

    EXPECT_EQ(kinds(events),
              (std::vector<Case>{Case::queued, Case::began, Case::verifying, Case::promoted}));
    EXPECT_EQ(events[1].kind.totalBytes(), manifest.totalByteSize());
    EXPECT_EQ(events[1].kind.totalFiles(), 3);
    EXPECT_EQ(events.back().kind.installedPath(), live().string());
    // Every event after the queue entry carries the run's correlation identifier.
    for (std::size_t i = 2; i < events.size(); ++i)
        EXPECT_EQ(events[i].correlationID, events[1].correlationID);
    // Each finished file is announced (parallel downloads may announce out of order), all
    // before verification starts.
    std::int64_t files = 0, bytes = 0;
    std::size_t announcements = 0;
    for (std::size_t i = 0; i + 2 < events.size(); ++i) {
        if (const auto progress = events[i].kind.progress()) {
            ++announcements;
            files = std::max(files, progress->completedFiles);
            bytes = std::max(bytes, progress->completedBytes);
        }
    }
    EXPECT_GE(announcements, 3u);
    EXPECT_EQ(files, 3);
    EXPECT_EQ(bytes, manifest.totalByteSize());

    expectInstalled();
    EXPECT_FALSE(InstallMarker::read(live())->adopted);
    EXPECT_FALSE(fs::exists(staging()));
    // The runner ends the streams, then rewrites the queue; a later call on the actor sees both.
    EXPECT_EQ(blockingWait(installer->installedState(manifest)), ModelAssetState::cold());
    EXPECT_EQ(modelstore_test::readFile(queueFile()), "[]");
    EXPECT_EQ(logKinds(),
              (std::vector<std::string>{"install_begin", "install_verified", "install_promoted"}));

    // Asked again through the installer seam, the installed model is promoted at once without
    // a download.
    const auto before = hub.requests().size();
    ModelInstalling& seam = *installer;
    auto again = [&]() -> Task<std::vector<Case>> {
        auto stream = co_await seam.install(manifest);
        std::vector<Case> result;
        while (auto event = co_await stream.next())
            result.push_back(event->kind.kind());
        co_return result;
    };
    EXPECT_EQ(blockingWait(again()), std::vector<Case>{Case::promoted});
    EXPECT_EQ(hub.requests().size(), before);
}

TEST_F(Installer, UpdatesReplaceTheLiveFolderAndReuseUnchangedFiles) {
    struct Scenario {
        const char* name;
        std::string markerRevision;
        std::int64_t markerFiles;
        std::vector<std::string> requested;
        std::string reused;
    };
    const Scenario scenarios[] = {
        // The same assets with one file added: the two present files are linked, not fetched.
        {"file added", "r1", 2, {"vocab.txt"}, "reused=200012"},
        // Another revision: everything is fetched and the old folder is replaced.
        {"older revision", "r0", 3, {"config.json", "vocab.txt", "weights/model.bin"}, "reused=0"},
    };
    for (const auto& s : scenarios) {
        freshStore();
        modelstore_test::writeFiles(live(), {modelFiles[0], modelFiles[1]});
        if (s.markerFiles == 3)
            modelstore_test::writeFile(live() / "vocab.txt", "old vocabulary\n!!");
        modelstore_test::writeFile(live() / "stale.bin", "from before");
        InstallMarker marker(manifest, Date(0), false);
        marker.assetRevision = s.markerRevision;
        marker.fileCount = s.markerFiles;
        marker.write(live());
        const auto before = hub.requests().size();

        auto installer = makeInstaller();
        const auto events = collect(installer->enqueue(manifest));
        EXPECT_EQ(events.back().kind.kind(), Case::promoted) << s.name;
        expectInstalled();
        auto requests = hub.requests();
        std::vector<std::string> these(requests.begin() + static_cast<std::ptrdiff_t>(before),
                                       requests.end());
        std::sort(these.begin(), these.end());
        EXPECT_EQ(these, s.requested) << s.name;
        const auto begin = logLines("install_begin");
        ASSERT_EQ(begin.size(), 1u) << s.name;
        EXPECT_TRUE(begin[0].detail.ends_with(s.reused)) << begin[0].detail;
        EXPECT_FALSE(fs::exists(live() / "stale.bin")) << s.name;
        EXPECT_FALSE(
            fs::exists(root() / "Vell One/Models/.previous" / manifest.installDirectoryName))
            << s.name;
        EXPECT_EQ(logLines("install_supersedes").size(), s.markerRevision == "r0" ? 1u : 0u)
            << s.name;
    }
}

TEST_F(Installer, ResumesPartialFilesAndNeverKeepsErrorPages) {
    const std::string& weights = modelFiles[1].contents;
    struct Scenario {
        const char* name;
        std::string partial;               // what staging holds before the run
        std::vector<Answer> answers;       // for weights/model.bin
        std::vector<std::string> requests; // weights requests the hub saw
        bool installed;
    };
    const std::string range = "weights/model.bin bytes=150000-";
    const Scenario scenarios[] = {
        {"resumed with a range", weights.substr(0, 150'000), {}, {range}, true},
        {"range ignored", weights.substr(0, 150'000), {Answer::ignoringRange()}, {range}, true},
        {"complete part answered 416", weights, {}, {"weights/model.bin bytes=200000-"}, true},
        {"short part answered 416",
         weights.substr(0, 150'000),
         {Answer::withStatus(416), Answer::withStatus(416), Answer::withStatus(416)},
         {range, range, range},
         false},
    };
    for (const auto& s : scenarios) {
        freshStore();
        const auto before = hub.requests().size();
        modelstore_test::writeFile(staging() / "weights/model.bin.part", s.partial);
        hub.script("weights/model.bin", s.answers);

        auto installer = makeInstaller();
        const auto events = collect(installer->enqueue(manifest));
        std::vector<std::string> weightRequests;
        const auto requests = hub.requests();
        for (std::size_t i = before; i < requests.size(); ++i) {
            if (requests[i].starts_with("weights/"))
                weightRequests.push_back(requests[i]);
        }
        EXPECT_EQ(weightRequests, s.requests) << s.name;
        if (s.installed) {
            EXPECT_EQ(events.back().kind.kind(), Case::promoted) << s.name;
            expectInstalled();
        } else {
            EXPECT_EQ(events.back().kind.error(), E(E::IncompleteInstall{{"weights/model.bin"}}))
                << s.name;
            // The error pages were not written into the model's bytes.
            EXPECT_TRUE(modelstore_test::readFile(staging() / "weights/model.bin.part") ==
                        s.partial)
                << s.name;
            EXPECT_FALSE(fs::exists(live())) << s.name;
        }
    }
}

TEST_F(Installer, RetriesWhatMaySucceedLaterAndStopsOnWhatWillNot) {
    struct Scenario {
        const char* name;
        std::vector<Answer> answers;
        std::optional<E> failure;
        std::vector<std::string> retryLines;
        std::vector<double> sleeps;
    };
    const Scenario scenarios[] = {
        {"not found", {Answer::withStatus(404)}, E(E::HTTPStatus{404, std::nullopt}), {}, {}},
        {"busy, asks for two minutes",
         {Answer::withStatus(503, "120")},
         std::nullopt,
         {"model=vell.test-model file=weights/model.bin attempt=1 class=httpStatus"},
         {60.0}},
        {"body cut short",
         {Answer::truncated(1000)},
         std::nullopt,
         {"model=vell.test-model file=weights/model.bin attempt=1 class=transport"},
         {}},
        {"always busy",
         {Answer::withStatus(500), Answer::withStatus(500), Answer::withStatus(500)},
         E(E::HTTPStatus{500, std::nullopt}),
         {"model=vell.test-model file=weights/model.bin attempt=1 class=httpStatus",
          "model=vell.test-model file=weights/model.bin attempt=2 class=httpStatus"},
         {}},
    };
    for (const auto& s : scenarios) {
        freshStore();
        clock = std::make_shared<RecordingClock>();
        hub.script("weights/model.bin", s.answers);
        const auto before = hub.requests().size();

        auto installer = makeInstaller();
        const auto events = collect(installer->enqueue(manifest));
        if (s.failure) {
            EXPECT_EQ(events.back().kind.error(), s.failure) << s.name;
            const auto failed = logLines("install_failed");
            ASSERT_EQ(failed.size(), 1u) << s.name;
            EXPECT_TRUE(failed[0].detail.ends_with("model=vell.test-model class=httpStatus"))
                << failed[0].detail;
        } else {
            EXPECT_EQ(events.back().kind.kind(), Case::promoted) << s.name;
            expectInstalled();
        }
        std::vector<std::string> retries;
        for (const auto& line : logLines("install_retry"))
            retries.push_back(line.detail);
        EXPECT_EQ(retries, s.retryLines) << s.name;
        const auto sleeps = clock->recorded();
        ASSERT_EQ(sleeps.size(), s.retryLines.size()) << s.name;
        for (std::size_t i = 0; i < s.sleeps.size(); ++i)
            EXPECT_DOUBLE_EQ(sleeps[i], s.sleeps[i]) << s.name;
        if (std::string(s.name) == "body cut short") {
            // The second attempt asked only for what the first one did not bring.
            const auto requests = hub.requests();
            const std::vector<std::string> these(
                requests.begin() + static_cast<std::ptrdiff_t>(before), requests.end());
            EXPECT_NE(std::find(these.begin(), these.end(), "weights/model.bin bytes=1000-"),
                      these.end())
                << s.name;
        }
    }
}

TEST_F(Installer, ADamagedDownloadIsDeletedAndReported) {
    hub.put("vocab.txt", "alpha\nbeta\ndelta\n"); // same size, other bytes
    auto installer = makeInstaller();
    const auto events = collect(installer->enqueue(manifest));
    const auto error = events.back().kind.error();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->kind(), E::Case::checksumMismatch);
    EXPECT_FALSE(fs::exists(staging() / "vocab.txt"));
    EXPECT_TRUE(fs::exists(staging() / "weights/model.bin"));
    const auto lines = logLines("install_checksum_failed");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(
        lines[0].detail.ends_with("model=vell.test-model file=vocab.txt class=checksumMismatch"))
        << lines[0].detail;
    EXPECT_FALSE(fs::exists(live()));
}

TEST_F(Installer, ALocalFailureIsNotReportedAsAWaitForTheNetwork) {
    // The staging root's place is taken by a file, so no staging folder can be made.
    modelstore_test::writeFile(root() / "Vell One/Models/.staging", "in the way");
    auto installer = makeInstaller();
    const auto events = collect(installer->enqueue(manifest));
    const auto error = events.back().kind.error();
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(*error, E(E::IncompleteInstall{{manifest.installDirectoryName}}));
    EXPECT_NE(error->errorDescription(), "Waiting for the network.");
    EXPECT_TRUE(events.back().failureCause.has_value());
}

TEST_F(Installer, RefusalsEndOnlyTheStreamsTheyConcern) {
    auto needsMac = manifest;
    needsMac.minimumMacOSMajorVersion = 14;
    auto tight = makeInstaller(ModelInstaller::RetryPolicy::none(), 10);
    const auto platform = collect(tight->enqueue(needsMac));
    ASSERT_EQ(platform.size(), 1u);
    EXPECT_EQ(platform[0].kind.error(), E(E::UnsupportedOS{14, 0}));
    const auto disk = collect(tight->enqueue(manifest));
    ASSERT_EQ(disk.size(), 1u);
    EXPECT_EQ(disk[0].kind.error(), E(E::InsufficientDisk{manifest.totalByteSize(), 10}));
    EXPECT_FALSE(fs::exists(queueFile()));
}

TEST_F(Installer, UnmarkedFilesAreAdoptedWhenTheyProveOutElseDownloaded) {
    for (const bool intact : {true, false}) {
        freshStore();
        modelstore_test::writeFiles(live(), modelFiles);
        if (!intact)
            modelstore_test::writeFile(live() / "vocab.txt", "alpha\nbeta\ndelta\n");
        const auto before = hub.requests().size();

        auto installer = makeInstaller();
        const auto events = collect(installer->enqueue(manifest));
        EXPECT_EQ(events.back().kind.kind(), Case::promoted) << intact;
        expectInstalled();
        EXPECT_EQ(InstallMarker::read(live())->adopted, intact);
        EXPECT_EQ(hub.requests().size() == before, intact);
        if (intact) {
            EXPECT_EQ(logKinds(), std::vector<std::string>{"install_adopted"});
        } else {
            EXPECT_EQ(logKinds().front(), "install_adoption_rejected");
            EXPECT_EQ(kinds(events).front(), Case::queued);
        }
    }
}

TEST_F(Installer, CancellingTheActiveInstallEndsItAndForgetsIt) {
    hub.script("weights/model.bin", {Answer::stall()});
    auto installer = makeInstaller();
    auto stream = installer->enqueue(manifest);
    auto reader = spawn(sharedThreadPool(), [&]() -> Task<std::vector<InstallEvent>> {
        std::vector<InstallEvent> events;
        while (auto event = co_await stream.next())
            events.push_back(*event);
        co_return events;
    });
    // Wait until the stalled file has been asked for.
    ASSERT_TRUE(hub.requested.waitUntil([&] { return wasRequested("weights/model.bin"); }));
    EXPECT_EQ(blockingWait(installer->installedState(manifest)).kind(),
              ModelAssetState::Case::downloading);
    blockingWait(installer->cancel(manifest.modelID));
    // The cancel ended the transfer itself; it did not wait for the stalled answer to end.
    EXPECT_EQ(hub.stallsRunOut(), 0);
    EXPECT_EQ(modelstore_test::readFile(queueFile()), "[]");
    const auto events = blockingWait(reader);
    EXPECT_EQ(events.back().kind.kind(), Case::cancelled);
    EXPECT_FALSE(fs::exists(live()));
}

TEST_F(Installer, RemovingAModelWhileItInstallsStopsTheDownloadFirst) {
    hub.script("weights/model.bin", {Answer::stall()});
    auto installer = makeInstaller();
    auto stream = installer->enqueue(manifest);
    auto reader = spawn(sharedThreadPool(), [&]() -> Task<std::vector<InstallEvent>> {
        std::vector<InstallEvent> events;
        while (auto event = co_await stream.next())
            events.push_back(*event);
        co_return events;
    });
    // Two files download at once: the third is asked for once config.json is staged, while
    // model.bin stalls.
    ASSERT_TRUE(hub.requested.waitUntil(
        [&] { return wasRequested("weights/model.bin") && wasRequested("vocab.txt"); }));
    ASSERT_TRUE(fs::exists(staging() / "config.json"));
    const auto result = blockingWait(installer->remove(manifest));
    EXPECT_TRUE(result.succeeded());
    EXPECT_GT(result.removedBytes, 0); // the file already staged
    EXPECT_FALSE(fs::exists(staging()));
    EXPECT_EQ(blockingWait(reader).back().kind.kind(), Case::cancelled);
    EXPECT_EQ(blockingWait(installer->installedState(manifest)), ModelAssetState::absent());
}

TEST_F(Installer, CancellingDuringARetryWaitEndsTheWait) {
    hub.script("weights/model.bin", {Answer::withStatus(503, "30")});
    clock->blockSleeps = true;
    auto installer = makeInstaller();
    auto stream = installer->enqueue(manifest);
    auto reader = spawn(sharedThreadPool(), [&]() -> Task<std::vector<InstallEvent>> {
        std::vector<InstallEvent> events;
        while (auto event = co_await stream.next())
            events.push_back(*event);
        co_return events;
    });
    ASSERT_TRUE(clock->slept.waitUntil([&] { return !clock->recorded().empty(); }));
    ASSERT_EQ(clock->recorded(), std::vector<double>{30.0});
    blockingWait(installer->cancel(manifest.modelID));
    const auto events = blockingWait(reader);
    EXPECT_EQ(events.back().kind.kind(), Case::cancelled);
    EXPECT_EQ(logLines("install_failed").size(), 0u);
}

TEST_F(Installer, TheQueueOfTheLastLaunchIsRestoredAndRun) {
    auto retired = modelstore_test::manifestWith("vell.retired", {{"x.bin", "x"}});
    auto excluded = modelstore_test::manifestWith("vell.excluded", {{"y.bin", "y"}});
    auto older = manifest;
    older.assetRevision = "r0";
    InstallQueueStore(root() / "Vell One/Models/.metadata").save({older, retired, excluded});
    modelstore_test::writeFile(
        ModelStorePaths{root(), "Vell One"}.stagingDirectory(retired) / "x.bin.part", "x");

    auto installer = makeInstaller();
    const ModelInstaller::ManifestsByID shipped = {{manifest.modelID, manifest},
                                                   {excluded.modelID, excluded}};
    const auto restored =
        blockingWait(installer->restorePersistedQueue(shipped, {excluded.modelID}));
    EXPECT_EQ(restored, std::vector<ModelManifest>{manifest});
    EXPECT_FALSE(fs::exists(ModelStorePaths{root(), "Vell One"}.stagingDirectory(retired)));

    // The restored install runs on its own; a stream opened now follows it to the end.
    const auto events = collect(installer->enqueue(manifest));
    EXPECT_EQ(events.back().kind.kind(), Case::promoted);
    expectInstalled();
    EXPECT_EQ(blockingWait(installer->installedState(manifest)), ModelAssetState::cold());
    EXPECT_EQ(modelstore_test::readFile(queueFile()), "[]");
}

TEST(ModelInstallerRetry, DelaysDoubleUpToTheMaximumAndHonourTheServerWithinIt) {
    ModelInstaller::Configuration configuration;
    configuration.retryPolicy = {5, 1.0, 60.0};
    ModelInstaller installer(std::move(configuration));
    auto error = [](auto payload) { return std::make_exception_ptr(E(payload)); };
    struct Row {
        const char* name;
        std::exception_ptr error;
        int attempt;
        double jitter;
        std::optional<double> delay;
    };
    const Row rows[] = {
        {"first retry", error(E::Transport{28, true}), 0, 1.0, 1.0},
        {"fourth retry", error(E::Transport{28, true}), 3, 1.0, 8.0},
        {"jitter", error(E::IncompleteInstall{{"a"}}), 2, 1.5, 6.0},
        {"attempts used up", error(E::Transport{28, true}), 4, 1.0, std::nullopt},
        {"not retryable", error(E::HTTPStatus{404, std::nullopt}), 0, 1.0, std::nullopt},
        {"transport not retryable", error(E::Transport{6, false}), 0, 1.0, std::nullopt},
        {"file system error",
         std::make_exception_ptr(std::system_error(EIO, std::generic_category())), 0, 1.0,
         std::nullopt},
        {"server asks longer", error(E::HTTPStatus{429, 30.0}), 0, 0.5, 30.0},
        {"server asks too long", error(E::HTTPStatus{503, 120.0}), 0, 1.5, 60.0},
        {"server asks shorter", error(E::HTTPStatus{503, 0.1}), 2, 1.0, 4.0},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(installer.retryDelay(row.error, row.attempt, row.jitter), row.delay) << row.name;
    }
}

} // namespace
} // namespace vell

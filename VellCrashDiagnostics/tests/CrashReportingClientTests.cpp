#include "VellCrashDiagnostics/Control/CrashDiagnosticsController.hpp"
#include "VellCrashDiagnostics/Reporting/CrashReportingClient.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"
#include "VellPlatform/CrashReporting/LinuxCrashReporter.hpp"
#include "VellPlatform/testing/CrashReporting/FakeCrashReporter.hpp"
#include "VellPlatform/tests/CrashReporting/LocalReportServer.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <future>
#include <thread>

namespace vell {
namespace {
namespace fs = std::filesystem;
using platform::testing::FakeCrashReporter;
using Reason = DiagnosticCause::Reason;
using Domain = DiagnosticCause::Domain;

// A reports queue the test can hold: jobs wait while it is held and run in order on its own
// thread otherwise.
class HoldableQueue final : public Executor {
public:
    HoldableQueue() : thread_([this] { run(); }) {}
    ~HoldableQueue() override {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            held_ = false;
        }
        changed_.notify_all();
        thread_.join();
    }
    void schedule(Job job) override {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        changed_.notify_all();
    }
    void hold() {
        std::lock_guard lock(mutex_);
        held_ = true;
    }
    void release() {
        {
            std::lock_guard lock(mutex_);
            held_ = false;
        }
        changed_.notify_all();
    }
    void waitUntilIdle() {
        std::unique_lock lock(mutex_);
        idle_.wait(lock, [this] { return jobs_.empty() && !running_; });
    }
    std::size_t queuedCount() {
        std::lock_guard lock(mutex_);
        return jobs_.size();
    }
    // Waits until `count` jobs are queued; false when the hang guard ran out first.
    bool waitForQueued(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, vell::testing::hangGuard,
                                 [&] { return jobs_.size() >= count; });
    }

private:
    void run() {
        detail::ExecutorScope scope(this);
        std::unique_lock lock(mutex_);
        while (true) {
            changed_.wait(lock, [this] { return stopping_ || (!held_ && !jobs_.empty()); });
            if (jobs_.empty() && stopping_) {
                return;
            }
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            running_ = true;
            lock.unlock();
            job();
            lock.lock();
            running_ = false;
            idle_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable changed_, idle_;
    std::deque<Job> jobs_;
    bool held_ = false, stopping_ = false, running_ = false;
    std::thread thread_;
};

// The real file system, with removals of one path made to fail or to end the process.
class TestFileManager final : public ReportFileManager {
public:
    enum class OnRemove { remove, fail, dieHalfway };
    fs::path target;
    OnRemove onRemove = OnRemove::remove;
    fs::path caches, support;

    void removeItem(const fs::path& path) override {
        if (path == target && onRemove == OnRemove::fail) {
            throw std::runtime_error("refused");
        }
        if (path == target && onRemove == OnRemove::dieHalfway) {
            // Remove one report, then the process is killed in the middle of the purge.
            for (const auto& entry : fs::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    fs::remove(entry.path());
                    break;
                }
            }
            std::raise(SIGKILL);
        }
        ReportFileManager::removeItem(path);
    }
    std::vector<fs::path> cachesDirectories() const override {
        return caches.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{caches};
    }
    std::vector<fs::path> applicationSupportDirectories() const override {
        return support.empty() ? std::vector<fs::path>{} : std::vector<fs::path>{support};
    }
    fs::path temporaryDirectory() const override { return "/tmp/t"; }
    fs::path homeDirectory() const override { return home; }
    fs::path home = "/home/u";
};

DiagnosticFailure failure(std::int64_t code) {
    return DiagnosticFailure(DiagnosticFailure::Feature::dictation, DiagnosticFailure::Stage::save,
                             DiagnosticCause(Reason::storageWriteFailed, Domain::posix, code),
                             std::string("vell.parakeet-tdt-0.6b-v3"),
                             DiagnosticFailure::Outcome::textInMemory,
                             DiagnosticFailure::Track::none);
}
const DiagnosticFailure unreportable(DiagnosticFailure::Feature::calendar,
                                     DiagnosticFailure::Stage::refresh,
                                     DiagnosticCause(Reason::transport, Domain::url, 42),
                                     std::nullopt, DiagnosticFailure::Outcome::failed,
                                     DiagnosticFailure::Track::none);

CrashDiagnosticsConfiguration configuration(bool errors,
                                            std::string dsn = "https://k@o1.ingest.sentry.io/1") {
    return CrashDiagnosticsConfiguration{std::move(dsn), "com.korvane.vell.mac@2.0+57", errors};
}

struct CrashReportingClientTest : ::testing::Test {
    fs::path root;
    fs::path cache, tombstone;
    std::shared_ptr<TestFileManager> files = std::make_shared<TestFileManager>();
    std::shared_ptr<FakeCrashReporter> reporter = std::make_shared<FakeCrashReporter>();
    std::shared_ptr<HoldableQueue> queue = std::make_shared<HoldableQueue>();

    void SetUp() override {
        root = fs::temp_directory_path() / ("vell-report-client-" + UUID::random().uuidString());
        cache = root / "caches" / "ReportCache";
        tombstone = root / "support" / "CrashDiagnostics" / ".report-purge-required";
    }
    void TearDown() override { fs::remove_all(root); }

    std::unique_ptr<CrashReportingClient> makeClient() {
        return std::make_unique<CrashReportingClient>(
            cache, tombstone, files,
            CrashReportingClient::Runtime{
                reporter, queue, [](const platform::NetworkSessionConfiguration& c) {
                    return std::make_shared<platform::CurlNetworkSession>(c);
                }});
    }
    void writePendingReport() {
        fs::create_directories(cache / "events");
        std::ofstream(cache / "events" / "1-a.json") << "{}";
        std::ofstream(cache / "events" / "2-b.json") << "{}";
    }
};

TEST_F(CrashReportingClientTest, PathsAndScopeNames) {
    const std::pair<std::optional<std::string>, std::string> scopes[] = {
        {"com.korvane.vell.mac", "com.korvane.vell.mac"},
        {"A-1.b", "A-1.b"},
        {"x", "x"},
        {"com.korvane vell", "unidentified"},
        {"com_korvane", "unidentified"},
        {".com", "unidentified"},
        {"com.", "unidentified"},
        {"-a", "unidentified"},
        {"a-", "unidentified"},
        {"", "unidentified"},
        {std::nullopt, "unidentified"},
        {"caf\xC3\xA9", "unidentified"}};
    for (const auto& [id, scope] : scopes) {
        EXPECT_EQ(CrashReportingClient::scopeName(id), scope) << id.value_or("(none)");
    }
    files->caches = "/c";
    files->support = "/s";
    EXPECT_EQ(CrashReportingClient::scopedCacheDirectoryURL("com.korvane.vell.mac", *files),
              fs::path("/c/Vell One/CrashDiagnostics/com.korvane.vell.mac/ReportCache"));
    EXPECT_EQ(CrashReportingClient::scopedPurgeRequiredTombstoneURL("bad id", *files),
              fs::path("/s/Vell One/CrashDiagnostics/unidentified/.report-purge-required"));
    files->caches.clear();
    files->support.clear();
    EXPECT_EQ(CrashReportingClient::scopedCacheDirectoryURL("x", *files),
              fs::path("/tmp/t/Vell One/CrashDiagnostics/x/ReportCache"));
    EXPECT_EQ(CrashReportingClient::scopedPurgeRequiredTombstoneURL("x", *files),
              fs::path("/home/u/.local/share/Vell One/CrashDiagnostics/x/.report-purge-required"));
    files->home.clear();
    EXPECT_EQ(CrashReportingClient::scopedPurgeRequiredTombstoneURL("x", *files),
              fs::path("/tmp/t/Vell One/CrashDiagnostics/x/.report-purge-required"));
}

TEST_F(CrashReportingClientTest, StartsOnceWithTheOptionsItDecides) {
    auto client = makeClient();
    EXPECT_FALSE(fs::exists(root)); // the constructor creates nothing
    bool configured = false;
    client->configureSession = [&](platform::NetworkSessionConfiguration& c) {
        configured = c.ephemeral && !c.acceptsCookies && !c.usesResponseCache;
    };
    client->start(configuration(true));
    EXPECT_TRUE(configured);
    ASSERT_TRUE(client->isStarted());
    const auto gate = client->consentGate();
    const auto options = client->options();
    const auto session = client->urlSession();
    EXPECT_TRUE(gate->hasConsent());
    EXPECT_EQ(reporter->options(), options);
    EXPECT_EQ(options->dsn, "https://k@o1.ingest.sentry.io/1");
    EXPECT_EQ(options->releaseName, "com.korvane.vell.mac@2.0+57");
    EXPECT_EQ(options->cacheDirectoryPath, cache);
    EXPECT_EQ(options->networkSession, session);
    EXPECT_FALSE(options->distribution || options->environment);
    EXPECT_FALSE(options->debug || options->sendDefaultPii || options->enableSigtermReporting ||
                 options->enableUncaughtExceptionReporting || options->attachStacktrace);
    EXPECT_TRUE(options->enableCrashHandler);
    EXPECT_EQ(options->maxCacheItems, 50);
    EXPECT_EQ(options->maxBreadcrumbs, 0);
    EXPECT_EQ(options->shutdownTimeInterval, 0);

    client->start(configuration(false));
    EXPECT_EQ(client->consentGate(), gate);
    EXPECT_EQ(client->options(), options);
    EXPECT_EQ(client->urlSession(), session);
    EXPECT_EQ(reporter->startCount(), 1);
}

TEST_F(CrashReportingClientTest, ReportsOnlyAdmittedFailuresAsScrubbedErrorEvents) {
    struct Case {
        const char* name;
        bool start;
        bool errors;
        bool shutdownFirst;
        DiagnosticFailure failure;
        std::size_t sent;
    };
    const Case cases[] = {
        {"before start", false, true, false, failure(5), 0},
        {"after shutdown", true, true, true, failure(5), 0},
        {"crashes only", true, false, false, failure(5), 0},
        {"unreportable cause", true, true, false, unreportable, 0},
        {"admitted", true, true, false, failure(5), 1},
    };
    for (const Case& c : cases) {
        reporter = std::make_shared<FakeCrashReporter>();
        auto client = makeClient();
        if (c.start) {
            client->start(configuration(c.errors));
        }
        if (c.shutdownFirst) {
            client->shutdown();
        }
        client->report(c.failure);
        EXPECT_LE(client->consentGate()->pendingWork(), 1) << c.name;
        queue->waitUntilIdle();
        EXPECT_EQ(client->consentGate()->pendingWork(), 0) << c.name;
        const auto sent = reporter->sent();
        ASSERT_EQ(sent.size(), c.sent) << c.name;
        if (c.sent == 1) {
            EXPECT_EQ(sent[0].level, CrashReportEvent::Level::error);
            EXPECT_EQ(sent[0].message, c.failure.title());
            EXPECT_EQ(sent[0].tags, c.failure.fields());
            ASSERT_TRUE(sent[0].fingerprint);
            EXPECT_EQ(sent[0].fingerprint->front(), "vell-failure-v1");
        }
    }
}

TEST_F(CrashReportingClientTest, AtMostFiftyReportsWait) {
    auto client = makeClient();
    client->start(configuration(true));
    queue->hold();
    for (int i = 0; i < 51; ++i) {
        client->report(failure(i));
    }
    EXPECT_EQ(client->consentGate()->pendingWork(), 50);
    queue->release();
    queue->waitUntilIdle();
    EXPECT_EQ(reporter->sent().size(), 50u);
    client->report(failure(99));
    queue->waitUntilIdle();
    EXPECT_EQ(reporter->sent().size(), 51u);
}

TEST_F(CrashReportingClientTest, WithdrawingConsentEmptiesTheQueueAndTheCache) {
    testing::LocalReportServer server;
    auto client = makeClient();
    client->start(configuration(true, server.dsn()));
    writePendingReport();
    const auto session = client->urlSession();
    queue->hold();
    for (int i = 0; i < 3; ++i) {
        client->report(failure(i));
    }
    EXPECT_EQ(client->consentGate()->pendingWork(), 3);
    const auto gate = client->consentGate();
    const std::size_t queued = queue->queuedCount();
    auto withdrawn =
        std::async(std::launch::async, [&] { return client->disableAndDiscardPendingReports(); });
    // Consent goes first; then the client waits for the reporter to close behind the held jobs.
    ASSERT_TRUE(queue->waitForQueued(queued + 1));
    EXPECT_FALSE(gate->hasConsent());
    queue->release();
    EXPECT_TRUE(withdrawn.get());
    EXPECT_EQ(gate->pendingWork(), 0);
    EXPECT_TRUE(reporter->sent().empty());
    EXPECT_EQ(reporter->closeCount(), 1);
    EXPECT_FALSE(client->isStarted());
    EXPECT_FALSE(fs::exists(cache));
    EXPECT_FALSE(fs::exists(tombstone));

    // Whatever still holds the old session cannot send through it.
    std::promise<bool> cancelled;
    platform::NetworkRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/1/events";
    session
        ->dataTask(request,
                   [&](const auto& response, const auto& error) {
                       cancelled.set_value(!response && error && error->cancelled);
                   })
        ->resume();
    EXPECT_TRUE(cancelled.get_future().get());
    EXPECT_TRUE(server.received().empty());
}

TEST_F(CrashReportingClientTest, PurgeResults) {
    struct Case {
        const char* name;
        TestFileManager::OnRemove cacheRemoval;
        bool tombstoneBefore;
        bool discardResult;
        bool cacheLeft, tombstoneLeft;
    };
    const Case cases[] = {
        {"cache removed", TestFileManager::OnRemove::remove, false, true, false, false},
        {"cache refuses to go", TestFileManager::OnRemove::fail, false, false, true, true},
        {"an earlier tombstone is reused", TestFileManager::OnRemove::remove, true, true, false,
         false},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        writePendingReport();
        if (c.tombstoneBefore) {
            fs::create_directories(tombstone.parent_path());
            std::ofstream(tombstone) << "purge-required";
        }
        files->target = cache;
        files->onRemove = c.cacheRemoval;
        // Through a running client and without one.
        auto client = makeClient();
        client->start(configuration(true));
        EXPECT_EQ(client->disableAndDiscardPendingReports(), c.discardResult) << c.name;
        EXPECT_EQ(fs::exists(cache), c.cacheLeft) << c.name;
        EXPECT_EQ(fs::exists(tombstone), c.tombstoneLeft) << c.name;
        if (c.tombstoneLeft) {
            std::ifstream in(tombstone);
            std::string content((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
            EXPECT_EQ(content, "purge-required");
        }
        files->onRemove = TestFileManager::OnRemove::remove;
        writePendingReport();
        EXPECT_TRUE(CrashReportingClient::discardPendingReports(cache, tombstone, *files))
            << c.name;
        EXPECT_FALSE(fs::exists(cache) || fs::exists(tombstone)) << c.name;
    }
}

TEST_F(CrashReportingClientTest, PrepareForOptInFinishesOnlyAnInterruptedPurge) {
    writePendingReport();
    EXPECT_TRUE(CrashReportingClient::prepareForOptIn(cache, tombstone, *files));
    EXPECT_TRUE(fs::exists(cache / "events" / "1-a.json")); // no tombstone: untouched

    fs::create_directories(tombstone.parent_path());
    std::ofstream(tombstone) << "purge-required";
    files->target = cache;
    files->onRemove = TestFileManager::OnRemove::fail;
    EXPECT_FALSE(CrashReportingClient::prepareForOptIn(cache, tombstone, *files));
    EXPECT_TRUE(fs::exists(tombstone));
    files->onRemove = TestFileManager::OnRemove::remove;
    EXPECT_TRUE(CrashReportingClient::prepareForOptIn(cache, tombstone, *files));
    EXPECT_FALSE(fs::exists(cache) || fs::exists(tombstone));
}

TEST_F(CrashReportingClientTest, APurgeKilledHalfwayIsFinishedBeforeTheNextOptIn) {
    // The death test re-runs this test in a child process; both must use the same folders.
    if (const char* shared = std::getenv("VELL_PURGE_TEST_ROOT")) {
        root = shared;
        cache = root / "caches" / "ReportCache";
        tombstone = root / "support" / "CrashDiagnostics" / ".report-purge-required";
    } else {
        ::setenv("VELL_PURGE_TEST_ROOT", root.c_str(), 1);
        writePendingReport();
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            files->target = cache;
            files->onRemove = TestFileManager::OnRemove::dieHalfway;
            CrashReportingClient::discardPendingReports(cache, tombstone, *files);
        },
        ::testing::KilledBySignal(SIGKILL), "");
    ::unsetenv("VELL_PURGE_TEST_ROOT");
    // Half a purge: one report gone, one left, and the tombstone says so.
    EXPECT_TRUE(fs::exists(tombstone));
    EXPECT_TRUE(fs::exists(cache / "events"));
    EXPECT_EQ(std::distance(fs::directory_iterator(cache / "events"), fs::directory_iterator()), 1);

    // The next opt-in through the gate finishes it before any client starts.
    int made = 0;
    CrashDiagnosticsController controller(
        configuration(true),
        [&]() -> std::unique_ptr<CrashDiagnosticsClient> {
            ++made;
            EXPECT_FALSE(fs::exists(cache));
            return makeClient();
        },
        [&] { return CrashReportingClient::discardPendingReports(cache, tombstone, *files); },
        [&] { return CrashReportingClient::prepareForOptIn(cache, tombstone, *files); });
    EXPECT_EQ(controller.setConsent(DiagnosticsConsent::crashesAndErrors),
              CrashDiagnosticsController::State::enabled);
    EXPECT_EQ(made, 1);
    EXPECT_FALSE(fs::exists(tombstone));
    controller.shutdown();
}

// The whole road on this machine: gate, client, the Linux crash reporter, libcurl and a local
// report service. Nothing leaves before consent to error reports, nor after it is withdrawn.
TEST_F(CrashReportingClientTest, UploadsReachTheServiceOnlyWithConsent) {
    testing::LocalReportServer server;
    auto systemReporter = std::make_shared<platform::LinuxCrashReporter>();
    auto serial = std::make_shared<SerialExecutor>();
    auto makeRealClient = [&]() -> std::unique_ptr<CrashDiagnosticsClient> {
        return std::make_unique<CrashReportingClient>(
            cache, tombstone, files,
            CrashReportingClient::Runtime{systemReporter, serial, nullptr});
    };
    CrashDiagnosticsController controller(
        configuration(false, server.dsn("pk", "77")), makeRealClient,
        [&] { return CrashReportingClient::discardPendingReports(cache, tombstone, *files); },
        [&] { return CrashReportingClient::prepareForOptIn(cache, tombstone, *files); });
    auto settle = [&] {
        std::promise<void> drained;
        serial->schedule([&] { drained.set_value(); });
        drained.get_future().wait();
        systemReporter->waitForUploads();
    };

    controller.setConsent(DiagnosticsConsent::disabled);
    controller.report(failure(1));
    controller.setConsent(DiagnosticsConsent::crashOnly);
    controller.report(failure(2));
    settle();
    EXPECT_TRUE(server.received().empty());

    controller.setConsent(DiagnosticsConsent::crashesAndErrors);
    controller.report(failure(3));
    settle();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].path, "/api/77/events");
    EXPECT_EQ(server.received()[0].key, "pk");
    const auto event = nlohmann::json::parse(server.received()[0].body);
    EXPECT_EQ(event.at("level"), "error");
    EXPECT_EQ(event.at("message"), failure(3).title());
    EXPECT_EQ(event.at("tags").at("code"), "3");
    EXPECT_EQ(event.at("fingerprint").size(), 5u);
    EXPECT_EQ(event.at("sdk").at("settings").at("infer_ip"), "never");
    EXPECT_FALSE(
        event.at("contexts").at("device").contains("name")); // the machine's name stays home
    EXPECT_EQ(event.at("release"), "com.korvane.vell.mac@2.0+57");

    controller.setConsent(DiagnosticsConsent::disabled);
    controller.report(failure(4));
    settle();
    EXPECT_EQ(server.received().size(), 1u);
    EXPECT_FALSE(fs::exists(cache));
    controller.shutdown();
}

} // namespace
} // namespace vell

#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"
#include "VellPlatform/CrashReporting/LinuxCrashReporter.hpp"
#include "VellPlatform/tests/CrashReporting/LocalReportServer.hpp"

#include "VellCore/Foundation/UUID.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>

namespace vell::platform {
namespace {
namespace fs = std::filesystem;

struct LinuxCrashReporterTest : ::testing::Test {
    fs::path cache;
    bool keepCache = false;
    void SetUp() override {
        cache = fs::temp_directory_path() / ("vell-crash-cache-" + UUID::random().uuidString());
    }
    void TearDown() override {
        if (!keepCache) {
            fs::remove_all(cache);
        }
    }

    std::shared_ptr<CrashReportingOptions> options(const std::string& dsn,
                                                   std::shared_ptr<NetworkSession> session) {
        auto o = std::make_shared<CrashReportingOptions>();
        o->dsn = dsn;
        o->releaseName = "com.korvane.vell.mac@2.0+57";
        o->cacheDirectoryPath = cache;
        o->networkSession = std::move(session);
        o->enableCrashHandler = false;
        o->beforeSend = [](CrashReportEvent event) -> std::optional<CrashReportEvent> {
            if (event.message == "drop me") {
                return std::nullopt;
            }
            event.tags = std::map<std::string, std::string>{{"hooked", "yes"}};
            return event;
        };
        return o;
    }
    std::size_t pendingFiles() const {
        std::error_code error;
        std::size_t count = 0;
        for (fs::directory_iterator it(cache / "events", error), end; !error && it != end; ++it) {
            ++count;
        }
        return count;
    }
};

CrashReportEvent errorEvent(const std::string& message) {
    CrashReportEvent event;
    event.level = CrashReportEvent::Level::error;
    event.message = message;
    return event;
}

TEST_F(LinuxCrashReporterTest, StoresHookedEventsAndUploadsThemUntilAccepted) {
    vell::testing::LocalReportServer server;
    server.status = 500;
    auto session = std::make_shared<CurlNetworkSession>();
    LinuxCrashReporter reporter;
    reporter.start(options(server.dsn("key1", "42"), session));

    // The service answers only once both events were captured: "first" is still in flight
    // when "drop me" comes, so it is not sent a second time, and "drop me" is never stored.
    // (A kept file is sent again on every later capture: without the hold, whether the second
    // capture came before or after the refusal would decide how many requests arrive.)
    server.holdAnswers();
    reporter.capture(errorEvent("first"));
    reporter.capture(errorEvent("drop me"));
    server.releaseAnswers();
    reporter.waitForUploads();
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(pendingFiles(), 1u); // refused by the service: kept
    const auto body = nlohmann::json::parse(server.received()[0].body);
    EXPECT_EQ(server.received()[0].path, "/api/42/events");
    EXPECT_EQ(server.received()[0].key, "key1");
    EXPECT_EQ(body.at("message"), "first");
    EXPECT_EQ(body.at("tags").at("hooked"), "yes");
    EXPECT_EQ(body.at("release"), "com.korvane.vell.mac@2.0+57");
    EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);

    server.status = 200;
    reporter.capture(errorEvent("second"));
    reporter.waitForUploads();
    EXPECT_EQ(server.received().size(), 3u); // the kept one again, and the new one
    EXPECT_EQ(pendingFiles(), 0u);

    // Options turned off: nothing is accepted any more.
    reporter.close();
    reporter.capture(errorEvent("after close"));
    EXPECT_EQ(pendingFiles(), 0u);
    EXPECT_EQ(server.received().size(), 3u);
}

TEST_F(LinuxCrashReporterTest, KeepsAtMostTheCacheLimitAndSendsOnlyThroughItsSession) {
    vell::testing::LocalReportServer server;
    auto session = std::make_shared<CurlNetworkSession>();
    session->invalidateAndCancel(); // a retired session: nothing may leave
    LinuxCrashReporter reporter;
    auto o = options(server.dsn(), session);
    o->maxCacheItems = 3;
    reporter.start(o);
    for (int i = 0; i < 5; ++i) {
        reporter.capture(errorEvent("event " + std::to_string(i)));
    }
    reporter.waitForUploads();
    EXPECT_EQ(pendingFiles(), 3u);
    EXPECT_TRUE(server.received().empty());
    o->enabled = false;
    reporter.capture(errorEvent("disabled"));
    EXPECT_EQ(pendingFiles(), 3u);
}

// Deep enough to overflow any thread stack; the array keeps each frame from being optimised away.
int overflow(int depth) {
    volatile char frame[4096];
    frame[0] = static_cast<char>(depth);
    if (depth == -1) {
        return 0;
    }
    return overflow(depth + 1) + frame[0];
}

TEST_F(LinuxCrashReporterTest, AFatalSignalLeavesARecordTheNextStartSends) {
    // Each death test re-runs this test in a child process, which must use the same folder,
    // crash at its own statement, and check and remove nothing on the way there.
    const char* shared = std::getenv("VELL_CRASH_TEST_CACHE");
    const bool isChild = shared != nullptr;
    if (isChild) {
        cache = shared;
        keepCache = true;
    } else {
        ::setenv("VELL_CRASH_TEST_CACHE", cache.c_str(), 1);
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Crash {
        const char* name;
        int signal;
        void (*crash)();
    };
    const Crash crashes[] = {
        {"SIGSEGV", SIGSEGV, [] { std::raise(SIGSEGV); }},
        {"SIGABRT", SIGABRT, [] { std::abort(); }},
        {"SIGSEGV", SIGSEGV, [] { overflow(0); }}, // on the alternate stack
    };
    for (const Crash& c : crashes) {
        EXPECT_EXIT(
            {
                LinuxCrashReporter::installAlternateSignalStack();
                LinuxCrashReporter reporter;
                auto o = options("http://k@127.0.0.1:9/1", nullptr);
                o->enableCrashHandler = true;
                reporter.start(o);
                c.crash();
            },
            ::testing::KilledBySignal(c.signal), "");
        if (isChild) {
            continue;
        }
        ASSERT_TRUE(fs::exists(cache / "crashes")) << c.name;
        ASSERT_EQ(
            std::distance(fs::directory_iterator(cache / "crashes"), fs::directory_iterator()), 1)
            << c.name;

        vell::testing::LocalReportServer server;
        auto session = std::make_shared<CurlNetworkSession>();
        LinuxCrashReporter reporter;
        reporter.start(options(server.dsn(), session));
        reporter.waitForUploads();
        ASSERT_EQ(server.received().size(), 1u) << c.name;
        const auto crash = nlohmann::json::parse(server.received()[0].body);
        EXPECT_EQ(crash.at("level"), "fatal");
        EXPECT_EQ(crash.at("exception").at(0).at("type"), c.name);
        EXPECT_EQ(crash.at("exception").at(0).at("mechanism").at("type"), "signal");
        EXPECT_FALSE(crash.at("exception").at(0).at("stacktrace").at("frames").empty());
        EXPECT_FALSE(crash.at("debug_meta").at("images").empty());
        EXPECT_EQ(
            std::distance(fs::directory_iterator(cache / "crashes"), fs::directory_iterator()), 0);
        reporter.close();
    }
    ::unsetenv("VELL_CRASH_TEST_CACHE");
}

TEST(CrashReportEndpoint, ParsesKeyHostAndProject) {
    const auto endpoint = CrashReportEndpoint::parse("https://abc@o1.ingest.example.io/4711");
    ASSERT_TRUE(endpoint);
    EXPECT_EQ(endpoint->uploadURL(), "https://o1.ingest.example.io/api/4711/events");
    EXPECT_EQ(endpoint->publicKey, "abc");
    for (const char* bad : {"https://o1.example.io/4711", "ftp://k@h/1", "https://k@h/abc",
                            "https://k@h/", "k@h/1"}) {
        EXPECT_FALSE(CrashReportEndpoint::parse(bad)) << bad;
    }
}

} // namespace
} // namespace vell::platform

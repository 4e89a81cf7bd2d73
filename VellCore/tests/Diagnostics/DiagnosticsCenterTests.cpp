#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vell {
namespace {
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    return buffer.str();
}

std::vector<nlohmann::json> lines(const fs::path& path) {
    std::vector<nlohmann::json> out;
    std::istringstream in(readFile(path));
    for (std::string line; std::getline(in, line);) {
        out.push_back(nlohmann::json::parse(line));
    }
    return out;
}

std::vector<std::string> kinds(const fs::path& path) {
    std::vector<std::string> out;
    for (const auto& line : lines(path)) {
        out.push_back(line.at("kind"));
    }
    return out;
}

struct DiagnosticsCenterTest : ::testing::Test {
    fs::path root;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(757'000'000);
    std::shared_ptr<ManualExecutor> queue = std::make_shared<ManualExecutor>();
    std::vector<std::string> systemLog;

    void SetUp() override {
        root = fs::temp_directory_path() / ("vell-diagnostics-" + UUID::random().uuidString());
    }
    void TearDown() override { fs::remove_all(root); }

    std::shared_ptr<ManualExecutor> mainThread = std::make_shared<ManualExecutor>();

    // On the test's queue, or (`ownQueue`) on a serial queue the center makes for itself.
    std::unique_ptr<DiagnosticsCenter> makeCenter(bool watchdog = false, bool ownQueue = false) {
        return std::make_unique<DiagnosticsCenter>(DiagnosticsCenter::Environment{
            clock, ownQueue ? nullptr : queue, [] { return std::string("1.4.2 (311)"); }, 4242,
            [this](DiagnosticsCenter::LogLevel, const std::string& m) { systemLog.push_back(m); },
            clock, watchdog ? mainThread : nullptr});
    }

    // The owner's last call: runs the centre's shutdown on its queue to the end.
    void shutDown(DiagnosticsCenter& center) {
        auto done = spawn(*queue, center.shutdown());
        queue->runUntilIdle();
        ASSERT_TRUE(done.isDone());
        done.result();
    }

    // Moves time on in quarter seconds up to `until` (seconds after the clock's start), running
    // the centre's queue at every step and the main thread whenever it is not blocked.
    void runFor(double until, const std::vector<std::pair<double, double>>& blocked,
                const std::function<void(double)>& at = {}) {
        const double origin = 757'000'000;
        for (double t = clock->now() - origin + 0.25; t <= until + 1e-9; t += 0.25) {
            clock->advanceTo(origin + t);
            queue->runUntilIdle();
            const bool isBlocked = std::any_of(blocked.begin(), blocked.end(), [t](auto block) {
                return t >= block.first && t < block.second;
            });
            if (!isBlocked) {
                mainThread->runUntilIdle();
                queue->runUntilIdle();
            }
            if (at) {
                at(t);
            }
        }
    }
    std::vector<std::string> hangTimes() const {
        std::vector<std::string> out;
        for (const auto& line : lines(log())) {
            if (line.at("kind") == "main_thread_hang") {
                out.push_back(line.at("timestamp"));
            }
        }
        return out;
    }
    fs::path folder() const { return root / "Diagnostics"; }
    fs::path log() const { return folder() / "events.jsonl"; }
    fs::path marker() const { return folder() / "active-session.json"; }
};

TEST_F(DiagnosticsCenterTest, TellsHowThePreviousSessionEnded) {
    // First launch: nothing on record.
    auto first = makeCenter();
    first->record("early", "dropped: not started");
    queue->runUntilIdle();
    first->start(root);
    first->start(root);
    auto snapshot = first->snapshot();
    EXPECT_TRUE(snapshot.isMonitoring);
    EXPECT_EQ(snapshot.previousSessionEndedCleanly, std::nullopt);
    EXPECT_EQ(kinds(log()), std::vector<std::string>{"app_launch"});
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_EQ((fs::status(folder()).permissions() & fs::perms::all), fs::perms::owner_all);
    for (const fs::path& file : {log(), marker()}) {
        EXPECT_EQ((fs::status(file).permissions() & fs::perms::all),
                  fs::perms::owner_read | fs::perms::owner_write)
            << file;
    }

    // The process dies without stopping: the marker stays behind.
    first.reset();
    auto second = makeCenter();
    second->start(root);
    EXPECT_EQ(second->snapshot().previousSessionEndedCleanly, false);
    const auto all = lines(log());
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[1].at("kind"), "previous_session_unclean");
    EXPECT_EQ(all[2].at("kind"), "app_launch");
    EXPECT_EQ(all[1].at("sessionID"), second->sessionID().uuidString());
    EXPECT_EQ(nlohmann::json::parse(readFile(marker())).at("sessionID"),
              second->sessionID().uuidString());

    // A clean stop removes the marker; the next launch reads a clean previous session.
    second->stopCleanly();
    EXPECT_FALSE(fs::exists(marker()));
    second->record("after_stop", "still written");
    queue->runUntilIdle();
    auto third = makeCenter();
    third->start(root);
    EXPECT_EQ(third->snapshot().previousSessionEndedCleanly, true);
    EXPECT_EQ(kinds(log()),
              (std::vector<std::string>{"app_launch", "previous_session_unclean", "app_launch",
                                        "clean_shutdown", "after_stop", "app_launch"}));
}

TEST_F(DiagnosticsCenterTest, AppendsKeepTheOrderOfTheCalls) {
    auto center = makeCenter();
    std::optional<std::filesystem::path> revealed;
    center->revealDiagnostics([&](const std::filesystem::path& p) { revealed = p; });
    EXPECT_EQ(revealed, std::nullopt); // no log yet
    center->record("before_start", "dropped, though the queue has not run yet");
    center->start(root);
    center->record("first", "");
    center->record("second", "");
    center->stopCleanly(); // before the queue reached the two records
    center->record("after_stop", "");
    queue->runUntilIdle();
    EXPECT_EQ(kinds(log()), (std::vector<std::string>{"app_launch", "first", "second",
                                                      "clean_shutdown", "after_stop"}));
    center->revealDiagnostics([&](const std::filesystem::path& p) { revealed = p; });
    EXPECT_EQ(revealed, log());
}

// A center on a queue of its own (the shared one, which goes at process exit) writes every
// record asked for before it went: the last lines of a process are the ones a report needs.
TEST_F(DiagnosticsCenterTest, ACenterOnItsOwnQueueWritesEveryRecordBeforeItGoes) {
    auto center = makeCenter(/*watchdog=*/false, /*ownQueue=*/true);
    center->start(root);
    std::vector<std::string> expected{"app_launch"};
    for (int i = 0; i < 200; ++i) {
        expected.push_back("event_" + std::to_string(i));
        center->record(expected.back(), "detail");
    }
    center.reset();
    EXPECT_EQ(kinds(log()), expected);
}

TEST_F(DiagnosticsCenterTest, StopWithoutStartLeavesTheMarker) {
    fs::create_directories(folder());
    std::ofstream(marker()) << "{}";
    auto center = makeCenter();
    center->stopCleanly();
    EXPECT_TRUE(fs::exists(marker()));
    EXPECT_FALSE(fs::exists(log()));
}

TEST_F(DiagnosticsCenterTest, LinesAreCompactSortedAndEscaped) {
    auto center = makeCenter();
    center->start(root);
    center->record("hotkey", "Fn/Globe \"pressed\"\nagain");
    queue->runUntilIdle();
    const std::string text = readFile(log());
    const std::string last = text.substr(text.find('\n') + 1);
    EXPECT_EQ(last, "{\"build\":\"1.4.2 (311)\",\"detail\":\"Fn\\/Globe \\\"pressed\\\"\\nagain\","
                    "\"kind\":\"hotkey\",\"processID\":4242,\"sessionID\":\"" +
                        center->sessionID().uuidString() + "\",\"timestamp\":\"" +
                        Date(757'000'000).iso8601String() + "\"}\n");
    EXPECT_EQ(systemLog.back(), "Diagnostic event: hotkey");
}

TEST_F(DiagnosticsCenterTest, RotatesAtTwoMebibytes) {
    struct Case {
        std::uintmax_t size;
        bool rotated;
    };
    for (const Case c : {Case{DiagnosticsCenter::rotationSize - 1, false},
                         Case{DiagnosticsCenter::rotationSize, true}}) {
        fs::remove_all(root);
        auto center = makeCenter();
        center->start(root);
        std::ofstream(folder() / "events.previous.jsonl") << "old generation\n";
        fs::resize_file(log(), c.size);
        center->record("next", "");
        queue->runUntilIdle();
        if (c.rotated) {
            EXPECT_EQ(kinds(log()).size(), 1u);
            EXPECT_EQ(fs::file_size(folder() / "events.previous.jsonl"), c.size);
        } else {
            const std::string text = readFile(log());
            EXPECT_GT(text.size(), c.size);
            EXPECT_NE(text.find("\"kind\":\"next\"", c.size), std::string::npos);
            EXPECT_EQ(readFile(folder() / "events.previous.jsonl"), "old generation\n");
        }
    }
}

TEST_F(DiagnosticsCenterTest, StartFailsWhenTheFolderCannotBeMade) {
    fs::create_directories(root);
    std::ofstream(root / "Diagnostics") << "a file in the way";
    auto center = makeCenter();
    center->start(root);
    EXPECT_FALSE(center->snapshot().isMonitoring);
    ASSERT_FALSE(systemLog.empty());
    EXPECT_EQ(systemLog.back().rfind("Diagnostics initialization failed: ", 0), 0u);
    center->record("x", "y");
    queue->runUntilIdle();
    EXPECT_EQ(systemLog.back().rfind("Could not persist diagnostic event: ", 0), 0u);
}

TEST_F(DiagnosticsCenterTest, WatchdogReportsEachLongHangOnce) {
    const double origin = 757'000'000;
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> blocked;
        // Seconds after the start at which a hang is reported.
        std::vector<double> reports;
    };
    const Case cases[] = {
        {"idle main thread", {}, {}},
        {"blocked for 2 seconds", {{5, 7}}, {}},
        {"blocked for 10 seconds: reported by the first unanswered beat's check", {{5, 15}}, {8}},
        {"blocked mid-second", {{5.5, 15.5}}, {9}},
        {"two long blocks with work between", {{5, 15}, {18, 28}}, {8, 21}},
    };
    for (const Case& c : cases) {
        fs::remove_all(root);
        clock->advanceTo(origin + 100); // every case starts at a whole second
        const double start = clock->now() - origin;
        auto center = makeCenter(true);
        center->start(root);
        std::vector<std::pair<double, double>> blocked;
        for (auto [from, to] : c.blocked) {
            blocked.emplace_back(start + from, start + to);
        }
        runFor(start + 32, blocked);
        std::vector<std::string> expected;
        for (double second : c.reports) {
            expected.push_back(Date(origin + start + second).iso8601String());
        }
        EXPECT_EQ(hangTimes(), expected) << c.name;
        const auto snapshot = center->snapshot();
        if (c.reports.empty()) {
            EXPECT_EQ(snapshot.lastDetectedHangAt, std::nullopt) << c.name;
        } else {
            EXPECT_EQ(snapshot.lastDetectedHangAt, Date(origin + start + c.reports.back()))
                << c.name;
        }
        center->stopCleanly();
        shutDown(*center);
        EXPECT_EQ(clock->sleeperCount(), 0u) << c.name;
        mainThread->runUntilIdle();
        queue->runUntilIdle();
    }
}

TEST_F(DiagnosticsCenterTest, NoWatchdogAfterACleanStopOrAFailedStart) {
    // A clean stop during a hang: the timer and the pending checks end with it.
    auto center = makeCenter(true);
    center->start(root);
    runFor(6, {{5, 100}}, [&](double t) {
        if (t == 6) {
            center->stopCleanly();
        }
    });
    runFor(20, {{5, 100}});
    EXPECT_TRUE(hangTimes().empty());
    EXPECT_EQ(center->snapshot().lastDetectedHangAt, std::nullopt);
    mainThread->runUntilIdle();
    queue->runUntilIdle();
    const std::size_t heartbeatsAfterStop = mainThread->pendingCount();
    runFor(30, {});
    EXPECT_EQ(heartbeatsAfterStop, 0u);
    EXPECT_EQ(clock->sleeperCount(), 0u);

    // A start that fails creates no timer.
    fs::remove_all(root);
    fs::create_directories(root);
    std::ofstream(root / "Diagnostics") << "a file in the way";
    auto failed = makeCenter(true);
    failed->start(root);
    queue->runUntilIdle();
    EXPECT_EQ(clock->sleeperCount(), 0u);
    shutDown(*center);
    shutDown(*failed);
}

TEST_F(DiagnosticsCenterTest, ShutdownEndsTheWatchdogButNotTheSession) {
    auto center = makeCenter(true);
    center->start(root);
    runFor(6, {{4, 100}}); // during a hang: the timer and the unanswered beats' checks sleep
    EXPECT_GE(clock->sleeperCount(), 3u);
    shutDown(*center);
    EXPECT_EQ(clock->sleeperCount(), 0u);
    runFor(20, {});
    EXPECT_EQ(clock->sleeperCount(), 0u); // no tick any more
    EXPECT_TRUE(hangTimes().empty());
    EXPECT_TRUE(center->snapshot().isMonitoring);
    EXPECT_TRUE(fs::exists(marker())); // still an open session until the clean stop
    center->stopCleanly();
    EXPECT_EQ(kinds(log()).back(), "clean_shutdown");
}

} // namespace
} // namespace vell

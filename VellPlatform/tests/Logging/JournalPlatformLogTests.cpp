#include "VellPlatform/Logging/DiagnosticsLogSink.hpp"
#include "VellPlatform/Logging/JournalPlatformLog.hpp"
#include "VellPlatform/testing/Logging/FakePlatformLog.hpp"

#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <gtest/gtest.h>

#include <syslog.h>

#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

namespace vell::platform {
namespace {

struct Recorded {
    std::vector<std::vector<std::string>> journal;
    std::vector<std::pair<int, std::string>> syslog;
};

JournalPlatformLog::Sinks recordingSinks(Recorded& recorded, int journalResult) {
    return JournalPlatformLog::Sinks{
        [&recorded, journalResult](const std::vector<std::string>& fields) {
            recorded.journal.push_back(fields);
            return journalResult;
        },
        [&recorded](int priority, const std::string& line) {
            recorded.syslog.emplace_back(priority, line);
        }};
}

TEST(JournalPlatformLog, SendsStructuredEntriesAndFallsBackToSyslog) {
    struct Case {
        PlatformLogLevel level;
        int priority;
        std::string message;
        std::string written; // as the entry holds it
    };
    const Case cases[] = {
        {PlatformLogLevel::notice, LOG_NOTICE, "Diagnostic event: app_launch",
         "Diagnostic event: app_launch"},
        {PlatformLogLevel::error, LOG_ERR, "Could not persist diagnostic event: %s%n",
         "Could not persist diagnostic event: %s%n"},
        {PlatformLogLevel::debug, LOG_DEBUG, "two\nlines\r", "two lines "},
        {PlatformLogLevel::info, LOG_INFO, "", ""},
        {PlatformLogLevel::fault, LOG_CRIT, "x", "x"},
    };
    for (const Case& c : cases) {
        Recorded journalUp;
        JournalPlatformLog(std::string(applicationLogSubsystem), "diagnostics",
                           recordingSinks(journalUp, 0))
            .log(c.level, c.message);
        const std::vector<std::string> expected = {
            "MESSAGE=" + c.written, "PRIORITY=" + std::to_string(c.priority),
            "SYSLOG_IDENTIFIER=vell-one", "VELL_SUBSYSTEM=com.korvane.vell.mac",
            "VELL_CATEGORY=diagnostics"};
        ASSERT_EQ(journalUp.journal.size(), 1u);
        EXPECT_EQ(journalUp.journal[0], expected);
        EXPECT_TRUE(journalUp.syslog.empty());

        Recorded journalDown;
        JournalPlatformLog(std::string(applicationLogSubsystem), "diagnostics",
                           recordingSinks(journalDown, -2))
            .log(c.level, c.message);
        ASSERT_EQ(journalDown.syslog.size(), 1u);
        EXPECT_EQ(journalDown.syslog[0],
                  std::make_pair(c.priority, "com.korvane.vell.mac [diagnostics] " + c.written));
    }
}

TEST(DiagnosticsLogSink, EventLogEntriesReachThePlatformLogAtTheirLevels) {
    namespace fs = std::filesystem;
    const fs::path root =
        fs::temp_directory_path() / ("vell-log-sink-" + UUID::random().uuidString());
    fs::create_directories(root);
    std::ofstream(root / "Diagnostics") << "a file in the way";
    auto platformLog = std::make_shared<testing::FakePlatformLog>();
    auto queue = std::make_shared<ManualExecutor>();
    DiagnosticsCenter center(DiagnosticsCenter::Environment{
        std::make_shared<ManualClock>(0), queue, [] { return std::string("1 (1)"); }, 1,
        diagnosticsLogSink(platformLog), nullptr, nullptr});
    center.start(root); // fails: a file is in the way
    fs::remove(root / "Diagnostics");
    fs::create_directories(root / "Diagnostics");
    center.record("hotkey", "Fn/Globe pressed by someone");
    queue->runUntilIdle();
    const auto entries = platformLog->entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].level, PlatformLogLevel::error);
    EXPECT_EQ(entries[0].message.rfind("Diagnostics initialization failed: ", 0), 0u);
    // Only the kind of a stored event, never its detail.
    EXPECT_EQ(entries[1], (testing::FakePlatformLog::Entry{PlatformLogLevel::notice,
                                                           "Diagnostic event: hotkey"}));
    fs::remove_all(root);
}

} // namespace
} // namespace vell::platform

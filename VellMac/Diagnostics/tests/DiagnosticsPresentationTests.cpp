#include "VellMac/Diagnostics/DiagnosticsPresentation.hpp"
#include "VellMac/Settings/AppSettings.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vell {
namespace {

std::string row(const std::vector<DiagnosticGroup>& groups, const std::string& label) {
    for (const auto& group : groups) {
        for (const auto& entry : group.rows) {
            if (entry.label == label) {
                return entry.value;
            }
        }
    }
    return "<missing>";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (;;) {
        const auto end = text.find('\n', start);
        result.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return result;
        }
        start = end + 1;
    }
}

const TimeOfDayFormatter clockTime = [](Date) { return std::string("09:41:07"); };

TEST(DiagnosticsPresentationTest, aFreshInstallation) {
    DiagnosticsFacts facts;
    facts.architecture = "x86_64";
    facts.dictationActivationSummary = "Hold Fn/Globe";
    facts.meetingShortcut = DictationShortcutBinding::disabled();
    const auto groups = diagnosticGroups(facts, {}, clockTime);
    std::vector<std::string> titles;
    for (const auto& group : groups) {
        titles.push_back(group.title);
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"App", "Models", "Shortcuts", "Permissions",
                                                "Library", "Session"}));
    EXPECT_EQ(row(groups, "Version"), "Vell One 0.1.0 \u00b7 x86_64");
    EXPECT_EQ(row(groups, "Open at login"), "Not available");
    EXPECT_EQ(row(groups, "Transcription"), "Unavailable");
    EXPECT_EQ(row(groups, "Runtime"), "\u2014");
    EXPECT_EQ(row(groups, "Speaker labels"), "Off");
    EXPECT_EQ(row(groups, "Notetaking"), "Off");
    EXPECT_EQ(row(groups, "Listener"), "Starting\u2026");
    EXPECT_EQ(row(groups, "Last event"), "Never");
    EXPECT_EQ(row(groups, "Microphone"), "Not granted");
    EXPECT_EQ(row(groups, "Main-thread watchdog"), "Unavailable");
    EXPECT_EQ(row(groups, "Previous session"), "No prior marker");
    EXPECT_EQ(row(groups, "Last detected hang"), "None this session");
    EXPECT_EQ(row(groups, "Latest performance"), "No dictations yet");

    EXPECT_EQ(
        lines(redactedSnapshot(facts, {}, clockTime)),
        (std::vector<std::string>{"Vell One 0.1.0", "Architecture: x86_64", "Watchdog: unavailable",
                                  "Previous session: No prior marker", "Last detected hang: none",
                                  "Transcription: unavailable", "Runtime: unavailable",
                                  "Speaker labels: off", "Dictation shortcuts: Hold Fn/Globe",
                                  "Hotkey listener: Starting\u2026", "Last hotkey event: Never",
                                  "Notetaking shortcut: Off", "Open at login: unavailable",
                                  "Microphone: notDetermined", "Screen and system audio: false",
                                  "Accessibility: false", "Dictation count: unknown"}));
}

TEST(DiagnosticsPresentationTest, aRunningSessionAfterACrash) {
    DiagnosticsFacts facts;
    facts.launchAtLogin = LaunchAtLoginState::requiresApproval;
    facts.transcription = DiagnosticsFacts::Model{"vell.qwen3-asr-0.6b-int8", "Qwen3 ASR 0.6B",
                                                  "On-device \u00b7 CPU"};
    facts.speakerLabels = DiagnosticsFacts::Model{"vell.sortformer", "Sortformer", ""};
    facts.meetingShortcut = AppSettings::defaultMeetingShortcut();
    facts.listener = HotkeyListenerStatus::failed("the grab was refused by the X server");
    facts.lastHotkeyEventAt = Date(800'000'000);
    facts.lastHotkeyEventDescription = "Push to talk";
    facts.permissions = {MicrophonePermissionState::authorized, true, false};
    facts.historyTotalCount = 1234;
    facts.notesTotalCount = 7;
    facts.meetingAnalysesCount = 2;
    facts.latestPerformance = DiagnosticsFacts::Performance{4.26, 0.512};
    DiagnosticsSnapshot log;
    log.isMonitoring = true;
    log.previousSessionEndedCleanly = false;
    log.lastDetectedHangAt = Date::fromUnixTime(1'766'000'000);

    const auto groups = diagnosticGroups(facts, log, clockTime);
    EXPECT_EQ(row(groups, "Open at login"), "Needs approval in System Settings");
    EXPECT_EQ(row(groups, "Transcription"), "Qwen3 ASR 0.6B");
    EXPECT_EQ(row(groups, "Notetaking"), "fn M");
    EXPECT_EQ(row(groups, "Listener"), "Listener failed"); // never the message
    EXPECT_EQ(row(groups, "Last event"), "Push to talk \u00b7 09:41:07");
    EXPECT_EQ(row(groups, "Microphone"), "Granted");
    EXPECT_EQ(row(groups, "Screen & system audio"), "Not granted");
    EXPECT_EQ(row(groups, "Dictations"), "1234");
    EXPECT_EQ(row(groups, "Saved analyses"), "2");
    EXPECT_EQ(row(groups, "Previous session"), "Unclean exit detected");
    EXPECT_EQ(row(groups, "Last detected hang"), "2025-12-17T19:33:20Z");
    EXPECT_EQ(row(groups, "Latest performance"), "4.3s audio \u00b7 0.51s transcription");

    const auto text = lines(redactedSnapshot(facts, log, clockTime));
    ASSERT_EQ(text.size(), 17u);
    EXPECT_EQ(text[3], "Previous session: Unclean exit detected");
    EXPECT_EQ(text[5], "Transcription: vell.qwen3-asr-0.6b-int8");
    EXPECT_EQ(text[7], "Speaker labels: vell.sortformer");
    EXPECT_EQ(text[9], "Hotkey listener: Listener failed");
    EXPECT_EQ(text[12], "Open at login: requiresApproval");
    EXPECT_EQ(text[13], "Microphone: authorized");
    EXPECT_EQ(text[15], "Accessibility: true");
    EXPECT_EQ(text[16], "Dictation count: 1234");
}

} // namespace
} // namespace vell

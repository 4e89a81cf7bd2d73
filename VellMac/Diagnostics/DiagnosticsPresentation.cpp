#include "VellMac/Diagnostics/DiagnosticsPresentation.hpp"

#include "VellMac/Settings/AppSettings.hpp"

#include <fmt/format.h>

namespace vell {

namespace {

constexpr std::string_view version = "Vell One 0.1.0";

std::string launchAtLoginText(LaunchAtLoginState state) {
    switch (state) {
    case LaunchAtLoginState::disabled:
        return "Off";
    case LaunchAtLoginState::enabled:
        return "Enabled";
    case LaunchAtLoginState::requiresApproval:
        return "Needs approval in System Settings";
    case LaunchAtLoginState::unavailable:
        break;
    }
    return "Not available";
}

std::string launchAtLoginName(LaunchAtLoginState state) {
    switch (state) {
    case LaunchAtLoginState::disabled:
        return "disabled";
    case LaunchAtLoginState::enabled:
        return "enabled";
    case LaunchAtLoginState::requiresApproval:
        return "requiresApproval";
    case LaunchAtLoginState::unavailable:
        break;
    }
    return "unavailable";
}

std::string microphoneName(MicrophonePermissionState state) {
    switch (state) {
    case MicrophonePermissionState::notDetermined:
        return "notDetermined";
    case MicrophonePermissionState::denied:
        return "denied";
    case MicrophonePermissionState::authorized:
        return "authorized";
    case MicrophonePermissionState::restricted:
        break;
    }
    return "restricted";
}

std::string listenerText(const HotkeyListenerStatus& status) {
    switch (status.statusCase()) {
    case HotkeyListenerStatus::Case::notStarted:
        return "Starting\u2026";
    case HotkeyListenerStatus::Case::listening:
        return "Listening";
    case HotkeyListenerStatus::Case::needsAccessibility:
        return "Accessibility required";
    case HotkeyListenerStatus::Case::stopped:
        return "Paused";
    case HotkeyListenerStatus::Case::failed:
        break;
    }
    return "Listener failed"; // the message itself stays out of the window
}

std::string previousSessionText(const DiagnosticsSnapshot& log) {
    if (!log.previousSessionEndedCleanly) {
        return "No prior marker";
    }
    return *log.previousSessionEndedCleanly ? "Clean shutdown" : "Unclean exit detected";
}

std::string granted(bool value) {
    return value ? "Granted" : "Not granted";
}

std::string count(std::int64_t value) {
    return std::to_string(value);
}

} // namespace

std::string DiagnosticsFacts::defaultArchitecture() {
#if defined(__x86_64__)
    return "x86_64";
#elif defined(__aarch64__)
    return "arm64";
#else
    return "unknown";
#endif
}

std::string lastHotkeyEventText(const DiagnosticsFacts& facts, const TimeOfDayFormatter& time) {
    if (!facts.lastHotkeyEventAt) {
        return "Never";
    }
    return facts.lastHotkeyEventDescription + " \u00b7 " +
           (time ? time(*facts.lastHotkeyEventAt) : facts.lastHotkeyEventAt->iso8601String());
}

std::string latestPerformanceText(const DiagnosticsFacts& facts) {
    if (!facts.latestPerformance) {
        return "No dictations yet";
    }
    return fmt::format("{:.1f}s audio \u00b7 {:.2f}s transcription",
                       facts.latestPerformance->audioDuration,
                       facts.latestPerformance->processingDuration);
}

std::vector<DiagnosticGroup> diagnosticGroups(const DiagnosticsFacts& facts,
                                              const DiagnosticsSnapshot& log,
                                              const TimeOfDayFormatter& time) {
    const auto& model = facts.transcription;
    return {
        {"App",
         {{"Version", std::string(version) + " \u00b7 " + facts.architecture},
          {"Open at login", launchAtLoginText(facts.launchAtLogin)}}},
        {"Models",
         {{"Transcription", model ? model->displayName : "Unavailable"},
          {"Runtime", model ? model->runtime : "\u2014"},
          {"Speaker labels", facts.speakerLabels ? facts.speakerLabels->displayName : "Off"}}},
        {"Shortcuts",
         {{"Dictation", facts.dictationActivationSummary},
          {"Notetaking", AppSettings::shortcutDisplayName(facts.meetingShortcut, "Fn/Globe")},
          {"Listener", listenerText(facts.listener)},
          {"Last event", lastHotkeyEventText(facts, time)}}},
        {"Permissions",
         {{"Microphone",
           granted(facts.permissions.microphone == MicrophonePermissionState::authorized)},
          {"Screen & system audio", granted(facts.permissions.systemAudio)},
          {"Accessibility", granted(facts.permissions.accessibility)}}},
        {"Library",
         {{"Dictations",
           facts.historyTotalCount ? count(*facts.historyTotalCount) : "Loading\u2026"},
          {"Notes", count(facts.notesTotalCount)},
          {"Saved analyses", count(facts.meetingAnalysesCount)}}},
        {"Session",
         {{"Main-thread watchdog", log.isMonitoring ? "Monitoring" : "Unavailable"},
          {"Previous session", previousSessionText(log)},
          {"Last detected hang",
           log.lastDetectedHangAt ? log.lastDetectedHangAt->iso8601String() : "None this session"},
          {"Latest performance", latestPerformanceText(facts)}}},
    };
}

std::string redactedSnapshot(const DiagnosticsFacts& facts, const DiagnosticsSnapshot& log,
                             const TimeOfDayFormatter& time) {
    const auto& model = facts.transcription;
    const std::string lines[] = {
        std::string(version),
        "Architecture: " + facts.architecture,
        std::string("Watchdog: ") + (log.isMonitoring ? "monitoring" : "unavailable"),
        "Previous session: " + previousSessionText(log),
        "Last detected hang: " +
            (log.lastDetectedHangAt ? log.lastDetectedHangAt->iso8601String() : "none"),
        "Transcription: " + (model ? model->id : "unavailable"),
        "Runtime: " + (model ? model->runtime : "unavailable"),
        "Speaker labels: " + (facts.speakerLabels ? facts.speakerLabels->id : "off"),
        "Dictation shortcuts: " + facts.dictationActivationSummary,
        "Hotkey listener: " + listenerText(facts.listener),
        "Last hotkey event: " + lastHotkeyEventText(facts, time),
        "Notetaking shortcut: " +
            AppSettings::shortcutDisplayName(facts.meetingShortcut, "Fn/Globe"),
        "Open at login: " + launchAtLoginName(facts.launchAtLogin),
        "Microphone: " + microphoneName(facts.permissions.microphone),
        std::string("Screen and system audio: ") +
            (facts.permissions.systemAudio ? "true" : "false"),
        std::string("Accessibility: ") + (facts.permissions.accessibility ? "true" : "false"),
        "Dictation count: " +
            (facts.historyTotalCount ? count(*facts.historyTotalCount) : "unknown"),
    };
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) {
            text += '\n';
        }
        text += line;
    }
    return text;
}

} // namespace vell

#include "VellMac/AppModel/AppModelRecords.hpp"

#include <cmath>

namespace vell {

std::string_view title(MeetingPermissionRequirement requirement) {
    return requirement == MeetingPermissionRequirement::relaunchForSystemAudio
               ? "Relaunch needed"
               : "Permissions needed";
}

std::string guidanceDetail(MeetingPermissionRequirement requirement) {
    switch (requirement) {
    case MeetingPermissionRequirement::systemAudio:
        return SystemAudioPermissionGuidance::detail();
    case MeetingPermissionRequirement::microphone:
        return "Allow Microphone access in Privacy & Security to capture your voice.";
    case MeetingPermissionRequirement::relaunchForSystemAudio:
        break;
    }
    return "macOS needs a fresh Vell One launch to apply Screen & System Audio Recording access.";
}

std::string_view symbol(MeetingPermissionRequirement requirement) {
    return requirement == MeetingPermissionRequirement::relaunchForSystemAudio ? "arrow.clockwise"
                                                                               : "lock.fill";
}

std::string_view actionTitle(MeetingPermissionRequirement requirement) {
    return requirement == MeetingPermissionRequirement::relaunchForSystemAudio
               ? "Relaunch Vell One"
               : "Open System Settings";
}

std::optional<std::string_view> privacyPane(MeetingPermissionRequirement requirement) {
    switch (requirement) {
    case MeetingPermissionRequirement::systemAudio:
        return "ScreenCapture";
    case MeetingPermissionRequirement::microphone:
        return "Microphone";
    case MeetingPermissionRequirement::relaunchForSystemAudio:
        break;
    }
    return std::nullopt;
}

std::string SystemAudioPermissionGuidance::detail(std::string_view appName) {
    return "In the macOS prompt, choose Open System Settings, then turn on " +
           std::string(appName) +
           " in the upper Screen & System Audio Recording list. Choose Quit & Reopen when macOS "
           "asks. If you chose Later, quit and reopen the app before recording. If the app is "
           "missing, use + to add it from Applications.";
}

std::string HotkeyListenerStatus::displayName() const {
    switch (case_) {
    case Case::notStarted:
        return "Starting\u2026";
    case Case::listening:
        return "Listening";
    case Case::needsAccessibility:
        return "Accessibility required";
    case Case::stopped:
        return "Paused";
    case Case::failed:
        break;
    }
    return "Listener failed";
}

std::string HotkeyListenerStatus::guidance() const {
    switch (case_) {
    case Case::notStarted:
        return "Setting up your dictation shortcut.";
    case Case::listening:
        return "Your dictation shortcut is ready to use.";
    case Case::needsAccessibility:
        return "Turn on Accessibility for Vell One so it can hear your shortcut and paste into "
               "other apps.";
    case Case::stopped:
        return "Shortcut listening is paused.";
    case Case::failed:
        break;
    }
    return message_;
}

std::optional<double> ModelDownloadMetrics::estimatedSecondsRemaining() const {
    if (!bytesPerSecond || !(*bytesPerSecond > 0)) {
        return std::nullopt;
    }
    const std::int64_t remaining = totalBytes > downloadedBytes ? totalBytes - downloadedBytes : 0;
    return static_cast<double>(remaining) / *bytesPerSecond;
}

} // namespace vell

#include "VellMac/Menus/StatusMenuModel.hpp"

namespace vell::StatusMenu {

namespace {
using DCase = DictationPhase::Case;
using MCase = MeetingCapturePhase::Case;

bool meetingRecording(const StatusMenuState& s) {
    return s.meetingPhase.phaseCase() == MCase::recording;
}
bool clockPaused(const StatusMenuState& s) {
    return s.recordingClockPaused.value_or(false);
}
StatusMenuItem item(std::string title, StatusMenuAction action, bool enabled,
                    std::optional<std::string> toolTip = std::nullopt) {
    return StatusMenuItem{false, std::move(title), action, enabled, std::move(toolTip)};
}
} // namespace

bool isProcessing(const StatusMenuState& state) {
    const auto c = state.phase.phaseCase();
    return c == DCase::processing || c == DCase::arming;
}

std::string readyStatusTitle(const StatusMenuState& state) {
    return state.primaryShortcutSentence ? "Ready — " + *state.primaryShortcutSentence : "Ready";
}

std::string statusTitle(const StatusMenuState& state) {
    if (!state.hasCompletedOnboarding) {
        return "Finish setup";
    }
    switch (state.meetingPhase.phaseCase()) {
    case MCase::recording:
        return clockPaused(state) ? "Recording paused" : "Recording…";
    case MCase::completed:
        return state.meetingPhase.text();
    case MCase::permissionsNeeded:
        return "Permissions needed";
    case MCase::failed:
        return "Notetaking needs attention";
    case MCase::requestingPermissions:
        return "Checking permissions…";
    case MCase::saving:
        return "Saving note…";
    case MCase::idle:
        break;
    }
    switch (state.phase.phaseCase()) {
    case DCase::processing:
    case DCase::succeeded:
        return state.phase.text();
    case DCase::failed:
        return "Action required";
    case DCase::arming:
        return "Getting microphone ready…";
    case DCase::recording:
        return "Listening…";
    case DCase::idle:
        break;
    }
    if (state.ambient) {
        return state.ambient->detail ? state.ambient->headline + " — " + *state.ambient->detail
                                     : state.ambient->headline;
    }
    if (state.deferredJobCount == 1) {
        return "1 recording waiting to be transcribed";
    }
    if (state.deferredJobCount >= 2) {
        return std::to_string(state.deferredJobCount) + " recordings waiting to be transcribed";
    }
    return state.hotkeyListenerStatus.isReady() ? readyStatusTitle(state)
                                                : "Shortcut setup required";
}

std::string toolTip(const HotkeyListenerStatus& status) {
    std::string text;
    switch (status.statusCase()) {
    case HotkeyListenerStatus::Case::notStarted:
        text = "Starting…";
        break;
    case HotkeyListenerStatus::Case::listening:
        text = "Listening";
        break;
    case HotkeyListenerStatus::Case::needsAccessibility:
        text = "Accessibility required";
        break;
    case HotkeyListenerStatus::Case::stopped:
        text = "Paused";
        break;
    case HotkeyListenerStatus::Case::failed:
        text = "Listener failed";
        break;
    }
    return "Vell One — " + text;
}

bool dictationToggleAllowed(const StatusMenuState& state) {
    const auto m = state.meetingPhase.phaseCase();
    return state.hasCompletedOnboarding && !isProcessing(state) && m != MCase::recording &&
           m != MCase::requestingPermissions && m != MCase::saving;
}

bool meetingToggleAllowed(const StatusMenuState& state) {
    const auto d = state.phase.phaseCase();
    const auto m = state.meetingPhase.phaseCase();
    return state.hasCompletedOnboarding && d != DCase::processing && d != DCase::arming &&
           d != DCase::recording && m != MCase::requestingPermissions && m != MCase::saving;
}

std::vector<StatusMenuItem> items(const StatusMenuState& state,
                                  const std::vector<StatusMenuItem>& calendarItems) {
    std::vector<StatusMenuItem> out;
    out.push_back(item(statusTitle(state), StatusMenuAction::none, false));
    out.push_back(StatusMenuItem::separator());
    out.push_back(
        item(state.phase.phaseCase() == DCase::recording ? "Finish Dictation" : "Start Dictation",
             StatusMenuAction::toggleDictation, dictationToggleAllowed(state)));
    out.push_back(item("Copy Latest Transcript", StatusMenuAction::copyLatestTranscript,
                       !state.lastTranscript.empty(), state.lastDeliveryDetail));
    out.push_back(item(meetingRecording(state) ? "Stop Notetaking" : "Start Notetaking",
                       StatusMenuAction::toggleMeetingCapture, meetingToggleAllowed(state)));
    if (meetingRecording(state)) {
        out.push_back(item(state.recordingClockPaused && *state.recordingClockPaused
                               ? "Resume Notetaking"
                               : "Pause Notetaking",
                           StatusMenuAction::toggleMeetingPause, true));
    }
    if (state.hasCompletedOnboarding && !calendarItems.empty()) {
        out.push_back(StatusMenuItem::separator());
        out.insert(out.end(), calendarItems.begin(), calendarItems.end());
    }
    out.push_back(StatusMenuItem::separator());
    out.push_back(item("Open Vell One", StatusMenuAction::openWindow, true));
    out.push_back(item("Settings…", StatusMenuAction::showSettings, true));
    out.push_back(item("Contact Support", StatusMenuAction::contactSupport, true));
    out.push_back(StatusMenuItem::separator());
    out.push_back(item("Quit Vell One", StatusMenuAction::quitApp, true));
    return out;
}

} // namespace vell::StatusMenu

#include "VellMac/SettingsPanes/PermissionsPresentation.hpp"

namespace vell {
namespace {

using Tone = design::BadgeTone;
using Mic = MicrophonePermissionState;
using Events = SystemEventsPermissionState;

StatusLineContent warning(std::string text) {
    return {std::move(text), "exclamationmark.triangle.fill", Tone::warning};
}

} // namespace

StatusLineContent PermissionsPresentation::granted() {
    return {"Granted", "checkmark.circle.fill", Tone::success};
}

std::vector<PermissionRow> PermissionsPresentation::rows() const {
    std::vector<PermissionRow> rows;
    const PermissionSnapshot& p = state.permissions;

    PermissionRow microphone{"Microphone"};
    switch (p.microphone) {
    case Mic::notDetermined:
        microphone.button =
            PermissionRow::Button{"Allow", true, PermissionAction::requestMicrophone};
        break;
    case Mic::denied:
        // No input at the sound server: plug one in or start the server, then look again.
        microphone.status = warning("No sound input");
        microphone.button =
            PermissionRow::Button{"Check Again", true, PermissionAction::requestMicrophone};
        break;
    case Mic::authorized:
        microphone.status = granted();
        break;
    case Mic::restricted:
        microphone.status = warning("Unavailable");
        break;
    }
    rows.push_back(std::move(microphone));

    PermissionRow systemAudio{"System Audio"};
    if (p.systemAudio) {
        systemAudio.status = granted();
    } else {
        systemAudio.status = warning("Sound server not reachable");
        systemAudio.button =
            PermissionRow::Button{"Check Again", true, PermissionAction::refreshPermissions};
    }
    rows.push_back(std::move(systemAudio));

    PermissionRow accessibility{"Accessibility"};
    if (p.accessibility) {
        accessibility.status = granted();
    } else {
        accessibility.status = warning("Accessibility bus off");
        accessibility.button =
            PermissionRow::Button{"Turn On", true, PermissionAction::enableAccessibility};
    }
    rows.push_back(std::move(accessibility));

    PermissionRow shortcuts{"Global Shortcuts"};
    shortcuts.status = state.x11Session ? granted() : warning("Needs an X11 session");
    rows.push_back(std::move(shortcuts));

    // A desktop without automation of other applications reports it unavailable for good: the
    // row would only offer a retry that cannot succeed.
    if (state.systemEventsPermission != Events::unavailable ||
        state.isRequestingSystemEventsPermission) {
        PermissionRow automation{"Automation"};
        if (state.systemEventsPermission == Events::granted &&
            !state.isRequestingSystemEventsPermission) {
            automation.status = granted();
        } else {
            std::string title = "Try Again";
            if (state.isRequestingSystemEventsPermission) {
                title = "Waiting for approval…";
            } else if (state.systemEventsPermission == Events::notDetermined) {
                title = "Allow";
            } else if (state.systemEventsPermission == Events::denied) {
                title = "Open Settings";
            }
            automation.button =
                PermissionRow::Button{title, !state.isRequestingSystemEventsPermission,
                                      PermissionAction::requestSystemEvents};
        }
        rows.push_back(std::move(automation));
    }
    return rows;
}

std::vector<std::string> PermissionsPresentation::permissionsFooter() const {
    std::vector<std::string> footer = {
        "Microphone records your voice through the sound server. System Audio captures what you "
        "hear while notetaking, never video. Accessibility detects Fn/Globe, pastes dictation, "
        "runs reviewed commands, and reads text from other apps when context-aware dictation is "
        "on. Global shortcuts need an X11 session."};
    if (!state.permissions.systemAudio && state.hasRequestedSystemAudioPermission) {
        footer.emplace_back("Start the sound server (PipeWire or PulseAudio) for your session, "
                            "then choose Check Again.");
    }
    if (!state.x11Session) {
        footer.emplace_back("This session does not let apps watch global keys. Log out and "
                            "choose an X11 session to use Vell One's shortcuts.");
    }
    switch (state.systemEventsPermission) {
    case Events::notDetermined:
        footer.emplace_back("Allow control of System Events when asked. This lets Vell send "
                            "your requests to other apps.");
        break;
    case Events::denied:
        footer.emplace_back("In Automation settings, turn on System Events under this Vell app.");
        break;
    case Events::granted:
    case Events::unavailable:
        break;
    }
    return footer;
}

bool PermissionsPresentation::showsHotkeyListenerRecovery() const {
    switch (state.hotkeyListenerStatus.statusCase()) {
    case HotkeyListenerStatus::Case::failed:
        return true;
    case HotkeyListenerStatus::Case::stopped:
        return !state.shortcutCaptureIsActive;
    default:
        return false;
    }
}

StatusLineContent PermissionsPresentation::hotkeyListenerStatusLine() const {
    return warning(state.hotkeyListenerStatus.displayName());
}

std::string PermissionsPresentation::hotkeyListenerFooter() const {
    return state.hotkeyListenerStatus.guidance();
}

bool PermissionsPresentation::showsAlsoShareErrorReports() const {
    return state.diagnosticsConsent == DiagnosticsConsent::crashOnly;
}

std::string PermissionsPresentation::diagnosticsExplanation() const {
    if (state.diagnosticsConsent == DiagnosticsConsent::crashOnly) {
        return "Shares crash reports and daily app launches and feature categories for product "
               "and retention measurement. You can also choose to share technical error "
               "reports. Core funnel milestones are recorded separately. Audio, transcripts, "
               "notes, clipboard content, and account details are never included.";
    }
    return "Shares crash and error reports, plus daily app launches and feature categories for "
           "product and retention measurement. Core funnel milestones are recorded separately. "
           "Never includes audio, transcripts, notes, clipboard content, or account details.";
}

} // namespace vell

#pragma once

// What the Permissions page shows on this desktop. Each permission is read from what would stop
// the feature here: the microphone and the sound of a meeting need the sound server's input and
// monitor, Accessibility is the desktop's accessibility bus (which the application can switch
// on), and global shortcuts need an X11 session. Each row shows its state and the one action
// that moves it forward; then the shortcut listener when it has stopped or failed, and the
// diagnostics choice. Pure; main thread.

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/AppModel/PermissionClient.hpp"
#include "VellMac/SettingsPanes/ModelsPresentation.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

struct PermissionsPageState {
    PermissionSnapshot permissions;
    bool hasRequestedSystemAudioPermission = false;
    SystemEventsPermissionState systemEventsPermission = SystemEventsPermissionState::unavailable;
    bool isRequestingSystemEventsPermission = false;
    // The session lets the application watch global keys.
    bool x11Session = true;
    HotkeyListenerStatus hotkeyListenerStatus;
    bool shortcutCaptureIsActive = false;
    bool shareCrashDiagnostics = false;
    DiagnosticsConsent diagnosticsConsent = DiagnosticsConsent::disabled;
};

enum class PermissionAction {
    requestMicrophone,   // the app model's requestMicrophonePermission(): reads it again
    refreshPermissions,  // reads the snapshot again
    enableAccessibility, // requestAccessibilityPermission(): switches the bus on
    requestSystemEvents, // requestSystemEventsPermission()
};

struct PermissionRow {
    std::string label;
    std::optional<StatusLineContent> status = std::nullopt;
    struct Button {
        std::string title;
        bool enabled = true;
        PermissionAction action;
        friend bool operator==(const Button&, const Button&) = default;
    };
    std::optional<Button> button = std::nullopt;
    friend bool operator==(const PermissionRow&, const PermissionRow&) = default;
};

struct PermissionsPresentation {
    explicit PermissionsPresentation(const PermissionsPageState& state) : state(state) {}
    const PermissionsPageState& state;

    // "Microphone", "System Audio", "Accessibility", "Global Shortcuts", and "Automation" where
    // the desktop offers it.
    std::vector<PermissionRow> rows() const;
    std::vector<std::string> permissionsFooter() const;

    bool showsHotkeyListenerRecovery() const;
    // "Paused" or "Listener failed", with the footer.
    StatusLineContent hotkeyListenerStatusLine() const;
    std::string hotkeyListenerFooter() const;

    bool showsAlsoShareErrorReports() const;
    std::string diagnosticsExplanation() const;

    static StatusLineContent granted();
    static constexpr std::string_view privacyPolicyURL = "https://vell.one/privacy";
};

} // namespace vell

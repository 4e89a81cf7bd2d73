#pragma once

// What the menu of the tray item shows, from the app model's state at the moment it opens: the
// one-line status, the dictation and notetaking items with their enabled rules, and the
// everyday actions. Plain values; the tray controller turns them into menu entries.

#include "VellMac/AppModel/AppModelRecords.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

// Read from the app model and the settings each time the menu opens.
struct StatusMenuState {
    bool hasCompletedOnboarding = false;
    DictationPhase phase;
    MeetingCapturePhase meetingPhase;
    // None: no recording clock; otherwise whether it is paused.
    std::optional<bool> recordingClockPaused;
    std::string lastTranscript;
    // The detail of the last dictation delivery, when there is one.
    std::optional<std::string> lastDeliveryDetail;
    HotkeyListenerStatus hotkeyListenerStatus;
    // The availability centre's ambient summary.
    struct Ambient {
        std::string headline;
        std::optional<std::string> detail;
    };
    std::optional<Ambient> ambient;
    int deferredJobCount = 0;
    // The primary dictation shortcut's keycap legend sentence ("hold fn"), when it has one.
    std::optional<std::string> primaryShortcutSentence;
};

enum class StatusMenuAction {
    none,
    toggleDictation,
    copyLatestTranscript,
    toggleMeetingCapture,
    toggleMeetingPause,
    openWindow,
    showSettings,
    contactSupport,
    quitApp,
};

struct StatusMenuItem {
    bool isSeparator = false;
    std::string title;
    StatusMenuAction action = StatusMenuAction::none;
    bool enabled = false;
    std::optional<std::string> toolTip;
    friend bool operator==(const StatusMenuItem&, const StatusMenuItem&) = default;

    static StatusMenuItem separator() { return StatusMenuItem{true, {}, StatusMenuAction::none}; }
};

namespace StatusMenu {

std::string statusTitle(const StatusMenuState& state);
// "Ready — hold fn", or "Ready" without a legend.
std::string readyStatusTitle(const StatusMenuState& state);
// Dictation arming or processing.
bool isProcessing(const StatusMenuState& state);
// The tray item's tooltip: "Vell One — " and the listener's state.
std::string toolTip(const HotkeyListenerStatus& status);
// Every entry in order; the calendar section (given already built) follows the notetaking
// items when onboarding is done and the list is not empty.
std::vector<StatusMenuItem> items(const StatusMenuState& state,
                                  const std::vector<StatusMenuItem>& calendarItems = {});
// Whether an action fits the state at the moment it is chosen (the menu may be stale).
bool dictationToggleAllowed(const StatusMenuState& state);
bool meetingToggleAllowed(const StatusMenuState& state);

} // namespace StatusMenu
} // namespace vell

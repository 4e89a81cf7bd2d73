#pragma once

// What one key event means for dictation and meetings. Pure: the caller owns the Fn state and
// carries out the intent. Called on the main thread by the global hot-key listener.

#include "VellCore/Dictation/ActivationModifiers.hpp"
#include "VellCore/Dictation/HotkeyChoice.hpp"
#include "VellCore/Dictation/MeetingHotkeyChoice.hpp"

#include <cstdint>
#include <optional>

namespace vell {

enum class ActivationEventType { flagsChanged, keyDown };

// Key codes are the stored virtual key codes: 36 Return, 46 M, 49 Space, 53 Escape,
// 63 Fn (Globe), 76 keypad Enter.
struct ActivationKeyEvent {
    ActivationEventType type = ActivationEventType::keyDown;
    std::uint16_t keyCode = 0;
    ActivationModifiers modifiers;
    // A key-down produced by auto-repeat.
    bool isRepeat = false;
};

enum class ActivationIntent {
    dictationPressed,
    dictationReleased,
    cancelDictation,
    toggleDictation,
    toggleMeeting
};

// Whether the listener swallows the key event behind the intent.
constexpr bool consumesKeyEvent(ActivationIntent intent) {
    return intent == ActivationIntent::cancelDictation ||
           intent == ActivationIntent::toggleDictation || intent == ActivationIntent::toggleMeeting;
}

namespace ActivationRouter {

// Escape cancels; M with exactly the meeting modifiers toggles a meeting; an Fn change (when Fn
// activation is on) presses or releases dictation and updates `functionIsDown`; otherwise the
// legacy dictation shortcut toggles dictation. Modifier comparisons are exact, so a held Fn or
// an extra modifier stops a shortcut from matching.
std::optional<ActivationIntent> route(const ActivationKeyEvent& event, HotkeyChoice dictationHotkey,
                                      MeetingHotkeyChoice meetingHotkey,
                                      bool functionActivationEnabled, bool& functionIsDown);

// A fresh Escape, whatever the modifiers.
bool isDictationCancellation(const ActivationKeyEvent& event);
// A fresh Return or keypad Enter with no modifier at all.
bool isDictationSubmission(const ActivationKeyEvent& event);

} // namespace ActivationRouter

} // namespace vell

#include "VellCore/Dictation/ActivationRouter.hpp"

namespace vell::ActivationRouter {

namespace {

constexpr std::uint16_t returnKey = 36;
constexpr std::uint16_t spaceKey = 49;
constexpr std::uint16_t escapeKey = 53;
constexpr std::uint16_t functionKey = 63;
constexpr std::uint16_t keypadEnterKey = 76;

bool isFreshKeyDown(const ActivationKeyEvent& event) {
    return event.type == ActivationEventType::keyDown && !event.isRepeat;
}

std::optional<ActivationIntent> routeFunctionChange(const ActivationKeyEvent& event,
                                                    bool& functionIsDown) {
    const bool down = event.modifiers.contains(ActivationModifiers::function);
    if (down == functionIsDown) {
        return std::nullopt;
    }
    functionIsDown = down;
    return down ? ActivationIntent::dictationPressed : ActivationIntent::dictationReleased;
}

std::optional<ActivationModifiers> dictationModifiers(HotkeyChoice choice) {
    switch (choice) {
    case HotkeyChoice::commandShiftSpace:
        return ActivationModifiers{ActivationModifiers::command, ActivationModifiers::shift};
    case HotkeyChoice::optionSpace:
        return ActivationModifiers::option;
    case HotkeyChoice::function:
    case HotkeyChoice::disabled:
        break;
    }
    return std::nullopt;
}

} // namespace

std::optional<ActivationIntent> route(const ActivationKeyEvent& event, HotkeyChoice dictationHotkey,
                                      MeetingHotkeyChoice meetingHotkey,
                                      bool functionActivationEnabled, bool& functionIsDown) {
    const bool fresh = isFreshKeyDown(event);
    if (fresh && event.keyCode == escapeKey) {
        return ActivationIntent::cancelDictation;
    }
    if (fresh && event.keyCode == meetingHotkeyKeyCode &&
        event.modifiers == hotkeyModifiers(meetingHotkey)) {
        return ActivationIntent::toggleMeeting;
    }
    if (event.type == ActivationEventType::flagsChanged && event.keyCode == functionKey &&
        functionActivationEnabled) {
        return routeFunctionChange(event, functionIsDown);
    }
    const std::optional<ActivationModifiers> wanted = dictationModifiers(dictationHotkey);
    if (wanted && fresh && event.keyCode == spaceKey && event.modifiers == *wanted) {
        return ActivationIntent::toggleDictation;
    }
    return std::nullopt;
}

bool isDictationCancellation(const ActivationKeyEvent& event) {
    return isFreshKeyDown(event) && event.keyCode == escapeKey;
}

bool isDictationSubmission(const ActivationKeyEvent& event) {
    return isFreshKeyDown(event) &&
           (event.keyCode == returnKey || event.keyCode == keypadEnterKey) &&
           event.modifiers.isEmpty();
}

} // namespace vell::ActivationRouter

#include "VellMac/Hotkeys/HotkeyRegistry.hpp"

#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

#include <string>

namespace vell {

namespace {

const KeyboardShortcutBinding* keyboardShortcut(const DictationShortcutBinding& binding) {
    if (binding.bindingCase() != DictationShortcutBinding::Case::keyboard) {
        return nullptr;
    }
    return &*binding.keyboardShortcut();
}

void call(const std::function<void()>& callback) {
    if (callback) {
        callback();
    }
}

} // namespace

HotkeyRegistry::HotkeyRegistry(platform::GlobalHotkeys& hotkeys, Callbacks callbacks,
                               std::shared_ptr<platform::PlatformLog> log)
    : hotkeys_(hotkeys), callbacks_(std::move(callbacks)), log_(std::move(log)) {}

HotkeyConfiguration HotkeyRegistry::configure(const DictationShortcutBinding& pushToTalk,
                                              const DictationShortcutBinding& recording,
                                              const DictationShortcutBinding& meeting,
                                              const DictationShortcutBinding& commands) {
    stop();
    HotkeyConfiguration configuration;
    const auto take = [this](const DictationShortcutBinding& binding, HotkeyAction action,
                             bool& required, bool& registered) {
        if (const auto* shortcut = keyboardShortcut(binding)) {
            required = true;
            registered = registerHotkey(*shortcut, action);
        }
    };
    take(pushToTalk, HotkeyAction::pushToTalk, configuration.pushToTalkRequired,
         configuration.pushToTalkRegistered);
    take(recording, HotkeyAction::recording, configuration.recordingRequired,
         configuration.recordingRegistered);
    take(meeting, HotkeyAction::meeting, configuration.meetingRequired,
         configuration.meetingRegistered);
    take(commands, HotkeyAction::commands, configuration.commandsRequired,
         configuration.commandsRegistered);
    configuration_ = configuration;
    return configuration;
}

bool HotkeyRegistry::registerHotkey(const KeyboardShortcutBinding& binding, HotkeyAction action) {
    const auto id = static_cast<std::uint32_t>(action);
    const auto combination = HotkeyKeyMap::combination(binding);
    const auto outcome =
        combination ? hotkeys_.grab(id, *combination) : platform::HotkeyGrabOutcome::unknownKey;
    if (outcome == platform::HotkeyGrabOutcome::grabbed) {
        registered_[action] = true;
        return true;
    }
    if (log_) {
        log_->log(platform::PlatformLogLevel::error, "Hotkey registration failed for " +
                                                         std::to_string(id) + ": " +
                                                         std::to_string(static_cast<int>(outcome)));
    }
    return false;
}

void HotkeyRegistry::stop() {
    commandKeyIsHeld_ = false;
    for (const auto& [action, isRegistered] : registered_) {
        hotkeys_.ungrab(static_cast<std::uint32_t>(action));
    }
    registered_.clear();
    configuration_ = {};
}

void HotkeyRegistry::handle(const platform::HotkeyEvent& event) {
    if (!isRegistryIdentifier(event.id) || !registered_.count(HotkeyAction(event.id)) ||
        event.isRepeat) {
        return;
    }
    switch (HotkeyAction(event.id)) {
    case HotkeyAction::pushToTalk:
        call(event.pressed ? callbacks_.onPushToTalkPress : callbacks_.onPushToTalkRelease);
        return;
    case HotkeyAction::recording:
        if (event.pressed) {
            call(callbacks_.onRecordingToggle);
        }
        return;
    case HotkeyAction::meeting:
        if (event.pressed) {
            call(callbacks_.onMeeting);
        }
        return;
    case HotkeyAction::commands:
        if (!event.pressed) {
            commandKeyIsHeld_ = false;
        } else if (!commandKeyIsHeld_) {
            commandKeyIsHeld_ = true;
            call(callbacks_.onCommands);
        }
        return;
    }
}

} // namespace vell

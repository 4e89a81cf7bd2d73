#pragma once

// The four keyboard shortcuts (push to talk, hands-free recording, meeting, commands) taken from
// every application as system-wide hot keys, and their presses and releases turned into five
// callbacks. A combination another application or the desktop already holds is refused and
// reported per shortcut, so that the hot-key manager can say so.
//
// Main thread. Events reach `handle` from the manager, which receives the platform's events
// and hands them to the main thread.

#include "VellCore/Dictation/DictationShortcutBinding.hpp"
#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>

namespace vell {
namespace platform {
class PlatformLog;
}

// The raw value is the hot key's identifier with the platform.
enum class HotkeyAction : std::uint32_t {
    pushToTalk = 1,
    recording = 2,
    meeting = 3,
    commands = 4
};

struct HotkeyConfiguration {
    bool pushToTalkRequired = false;
    bool pushToTalkRegistered = false;
    bool recordingRequired = false;
    bool recordingRegistered = false;
    bool meetingRequired = false;
    bool meetingRegistered = false;
    bool commandsRequired = false;
    bool commandsRegistered = false;

    bool anyRequiredNotRegistered() const {
        return (pushToTalkRequired && !pushToTalkRegistered) ||
               (recordingRequired && !recordingRegistered) ||
               (meetingRequired && !meetingRegistered) || (commandsRequired && !commandsRegistered);
    }
    friend bool operator==(const HotkeyConfiguration&, const HotkeyConfiguration&) = default;
};

class HotkeyRegistry {
public:
    struct Callbacks {
        std::function<void()> onPushToTalkPress;
        std::function<void()> onPushToTalkRelease;
        std::function<void()> onRecordingToggle;
        std::function<void()> onMeeting;
        std::function<void()> onCommands;
    };

    // `hotkeys` outlives the registry; `log` ("hotkey.carbon" category) may be null.
    HotkeyRegistry(platform::GlobalHotkeys& hotkeys, Callbacks callbacks,
                   std::shared_ptr<platform::PlatformLog> log = nullptr);
    HotkeyRegistry(const HotkeyRegistry&) = delete;
    HotkeyRegistry& operator=(const HotkeyRegistry&) = delete;

    // Starts from nothing, then takes each keyboard binding in the order push to talk,
    // recording, meeting, commands; Fn and disabled bindings are not required.
    HotkeyConfiguration configure(const DictationShortcutBinding& pushToTalk,
                                  const DictationShortcutBinding& recording,
                                  const DictationShortcutBinding& meeting,
                                  const DictationShortcutBinding& commands);
    // Gives every hot key back. A push-to-talk key held now reports no release.
    void stop();
    const HotkeyConfiguration& configuration() const { return configuration_; }

    // One event of a hot key; identifiers that are not the registry's do nothing. Repeats of a
    // held key are dropped.
    void handle(const platform::HotkeyEvent& event);
    static bool isRegistryIdentifier(std::uint32_t id) { return id >= 1 && id <= 4; }

private:
    bool registerHotkey(const KeyboardShortcutBinding& binding, HotkeyAction action);

    platform::GlobalHotkeys& hotkeys_;
    Callbacks callbacks_;
    std::shared_ptr<platform::PlatformLog> log_;
    bool commandKeyIsHeld_ = false;
    std::map<HotkeyAction, bool> registered_;
    HotkeyConfiguration configuration_;
};

} // namespace vell

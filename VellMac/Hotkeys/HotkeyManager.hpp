#pragma once

// Owns every global keyboard listener of the application and is the first step of the dictation
// road: a key event enters here and leaves as one of the callbacks the application binds to the
// app model. Two listeners serve it: the hot-key registry for the four keyboard shortcuts, and
// the activation-key listener for bindings that use the Fn (Globe) key, which watches the key
// without taking it from other applications. It publishes the listener status, stands down
// while the shortcut recorder captures keys, and re-arms when the shortcut settings change.
//
// Main thread. The platform's events are handed to the main executor; the closures it gives
// out hold the manager weakly and do nothing once it is gone. The owner calls `stop()` before
// letting it go.

#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/Subscription.hpp"
#include "VellCore/Dictation/ActivationRouter.hpp"
#include "VellMac/AppModel/AppModelRecords.hpp"
#include "VellMac/Hotkeys/HotkeyRegistry.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

class AppSettings;
namespace platform {
class GlobalHotkeys;
class PlatformLog;
enum class PlatformLogLevel;
struct HotkeyEvent;
} // namespace platform

class HotkeyManager : public std::enable_shared_from_this<HotkeyManager> {
public:
    // Each runs on the main thread.
    struct Callbacks {
        // The activation (Fn/Globe) key went down / up.
        std::function<void()> onPress;
        std::function<void()> onRelease;
        std::function<void()> onPushToTalkPress;
        std::function<void()> onPushToTalkRelease;
        // The hands-free recording shortcut.
        std::function<void()> onToggle;
        // Escape (with any modifiers), and Return or keypad Enter without modifiers: true when
        // the key was used (a recording cancelled, a locked dictation finished), and only then
        // is it kept from the focused application.
        std::function<bool()> onCancel;
        std::function<bool()> onFinishLocked;
        std::function<void()> onMeetingToggle;
        std::function<void()> onCommands;
        std::function<void(const HotkeyListenerStatus&)> onStatusChanged;
        // A one-line description of a received shortcut event (never the key typed).
        std::function<void(const std::string&)> onEventObserved;
    };

    struct Dependencies {
        AppSettings& settings;
        platform::GlobalHotkeys& hotkeys;
        MainExecutor& main;
        // "hotkey" and "hotkey.carbon" categories; may be null.
        std::shared_ptr<platform::PlatformLog> log;
        std::shared_ptr<platform::PlatformLog> registryLog;
    };

    // The identifier the activation key is watched under.
    static constexpr std::uint32_t activationKeyID = 16;
    // The dictation-control keys, grabbed for decision.
    static constexpr std::uint32_t escapeKeyID = 20;
    static constexpr std::uint32_t returnKeyID = 21;
    static constexpr std::uint32_t enterKeyID = 22;

    static constexpr std::string_view reservedMessage =
        "A selected shortcut is already reserved by the desktop or another app.";
    static constexpr std::string_view functionListenerFailedMessage =
        "The Fn shortcut listener could not start. Refresh permissions and try again.";
    static constexpr std::string_view needsX11Message =
        "Global shortcuts need an X11 session. Log in with an X11 (Xorg) session to use them.";
    static constexpr std::string_view noDesktopMessage =
        "Global shortcuts are unavailable: no desktop session was found.";

    // Nothing listens yet.
    static std::shared_ptr<HotkeyManager> make(Dependencies dependencies, Callbacks callbacks);
    ~HotkeyManager();
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Arms everything; again restarts from scratch.
    void start();
    // Removes every listener, the registry and the settings observation; publishes `stopped`.
    void stop();
    // Unless the recorder captures keys, arms again from the current settings and session (the
    // application runs it whenever it becomes active).
    void refreshPermissionSensitiveMonitors();

    bool isStarted() const { return started_; }
    // Escape, Return and keypad Enter are held for a decision.
    bool watchesDictationControlKeys() const { return controlListenerActive_; }
    bool fnIsDown() const { return fnIsDown_; }
    bool functionChordClaimed() const { return functionChordClaimed_; }
    // The key that stands for Fn/Globe now ("Fn" or "Right Ctrl"); none while not watched.
    const std::optional<std::string>& activationKeyName() const { return activationKeyName_; }
    const std::optional<HotkeyConfiguration> registryConfiguration() const;

private:
    HotkeyManager(Dependencies dependencies, Callbacks callbacks);
    void receive(const platform::HotkeyEvent& event);
    void configureHotkeys();
    void configureDictationControlListener();
    void stopDictationControlListener();
    void decideControlKey(const platform::HotkeyEvent& event);
    void configureFunctionListener();
    void stopFunctionListener();
    void suspendHotkeys();
    void scheduleSettingsReconfiguration();
    void cancelReconfiguration();
    void handleFunctionEvent(const ActivationKeyEvent& event);
    void handleMeetingShortcut();
    void publish(HotkeyListenerStatus status);
    void report(const std::string& description);
    void log(platform::PlatformLogLevel level, std::string_view message);

    Dependencies deps_;
    Callbacks callbacks_;
    bool fnIsDown_ = false;
    bool functionChordClaimed_ = false;
    bool started_ = false;
    bool functionListenerActive_ = false;
    bool controlListenerActive_ = false;
    std::optional<std::string> activationKeyName_;
    Subscription platformEvents_;
    std::vector<Subscription> settingsSubscriptions_;
    std::uint64_t reconfigurationGeneration_ = 0;
    std::unique_ptr<HotkeyRegistry> registry_;
};

} // namespace vell

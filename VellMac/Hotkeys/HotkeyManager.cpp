#include "VellMac/Hotkeys/HotkeyManager.hpp"

#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellPlatform/GlobalHotkeys/GlobalHotkeys.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

namespace vell {

namespace {

constexpr std::uint16_t functionKeyCode = 63;

void call(const std::function<void()>& callback) {
    if (callback) {
        callback();
    }
}

bool holdsFunctionModifier(const DictationShortcutBinding& binding) {
    return binding.bindingCase() == DictationShortcutBinding::Case::keyboard &&
           binding.keyboardShortcut()->modifiers.contains(ActivationModifiers::function);
}

} // namespace

std::shared_ptr<HotkeyManager> HotkeyManager::make(Dependencies dependencies, Callbacks callbacks) {
    std::shared_ptr<HotkeyManager> manager(
        new HotkeyManager(std::move(dependencies), std::move(callbacks)));
    std::weak_ptr<HotkeyManager> weak = manager;
    MainExecutor* main = &manager->deps_.main;
    manager->platformEvents_ =
        manager->deps_.hotkeys.observeEvents([weak, main](const platform::HotkeyEvent& event) {
            main->schedule([weak, event] {
                if (auto self = weak.lock()) {
                    self->receive(event);
                }
            });
        });
    return manager;
}

HotkeyManager::HotkeyManager(Dependencies dependencies, Callbacks callbacks)
    : deps_(std::move(dependencies)), callbacks_(std::move(callbacks)) {}

HotkeyManager::~HotkeyManager() = default;

const std::optional<HotkeyConfiguration> HotkeyManager::registryConfiguration() const {
    if (!registry_) {
        return std::nullopt;
    }
    return registry_->configuration();
}

void HotkeyManager::start() {
    stop();
    configureDictationControlListener();
    std::weak_ptr<HotkeyManager> weak = weak_from_this();
    const auto forward = [weak](void (HotkeyManager::*step)()) {
        return [weak, step] {
            if (auto self = weak.lock()) {
                (self.get()->*step)();
            }
        };
    };
    registry_ = std::make_unique<HotkeyRegistry>(
        deps_.hotkeys,
        HotkeyRegistry::Callbacks{
            .onPushToTalkPress =
                [this] {
                    report("Push-to-talk shortcut pressed");
                    call(callbacks_.onPushToTalkPress);
                },
            .onPushToTalkRelease =
                [this] {
                    report("Push-to-talk shortcut released");
                    call(callbacks_.onPushToTalkRelease);
                },
            .onRecordingToggle =
                [this] {
                    report("Recording shortcut received");
                    call(callbacks_.onToggle);
                },
            .onMeeting = forward(&HotkeyManager::handleMeetingShortcut),
            .onCommands = [this] { call(callbacks_.onCommands); },
        },
        deps_.registryLog);

    // A change is announced before the new value is stored, so the work runs a turn later.
    auto& settings = deps_.settings;
    const auto changed = [weak] {
        if (auto self = weak.lock()) {
            self->scheduleSettingsReconfiguration();
        }
    };
    const auto onBinding = [changed](const DictationShortcutBinding&) { changed(); };
    settingsSubscriptions_.push_back(settings.pushToTalkShortcut.subscribe(onBinding));
    settingsSubscriptions_.push_back(settings.recordingShortcut.subscribe(onBinding));
    settingsSubscriptions_.push_back(settings.meetingShortcut.subscribe(onBinding));
    settingsSubscriptions_.push_back(settings.commandShortcut.subscribe(onBinding));
    settingsSubscriptions_.push_back(
        settings.shortcutCaptureIsActive.subscribe([weak](const bool& capturing) {
            auto self = weak.lock();
            if (!self) {
                return;
            }
            if (capturing) {
                self->suspendHotkeys();
            } else {
                self->scheduleSettingsReconfiguration();
            }
        }));
    started_ = true;
    configureHotkeys();
}

void HotkeyManager::stop() {
    cancelReconfiguration();
    stopFunctionListener();
    stopDictationControlListener();
    if (registry_) {
        registry_->stop();
        registry_.reset();
    }
    settingsSubscriptions_.clear();
    started_ = false;
    fnIsDown_ = false;
    publish(HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped));
}

void HotkeyManager::refreshPermissionSensitiveMonitors() {
    if (started_ && !deps_.settings.shortcutCaptureIsActive.get()) {
        configureDictationControlListener();
        configureHotkeys();
    }
}

void HotkeyManager::cancelReconfiguration() {
    ++reconfigurationGeneration_;
}

void HotkeyManager::scheduleSettingsReconfiguration() {
    const std::uint64_t generation = ++reconfigurationGeneration_;
    deps_.main.schedule([weak = weak_from_this(), generation] {
        auto self = weak.lock();
        if (!self || self->reconfigurationGeneration_ != generation || !self->started_ ||
            self->deps_.settings.shortcutCaptureIsActive.get()) {
            return;
        }
        self->configureDictationControlListener();
        self->configureHotkeys();
    });
}

void HotkeyManager::configureHotkeys() {
    auto& settings = deps_.settings;
    if (settings.shortcutCaptureIsActive.get()) {
        suspendHotkeys();
        return;
    }
    fnIsDown_ = false;
    functionChordClaimed_ = false;
    const auto support = deps_.hotkeys.support();
    if (support != platform::HotkeySessionSupport::available) {
        stopFunctionListener();
        if (registry_) {
            registry_->stop();
        }
        publish(HotkeyListenerStatus::failed(std::string(
            support == platform::HotkeySessionSupport::needsX11Session ? needsX11Message
                                                                       : noDesktopMessage)));
        return;
    }
    if (registry_) {
        const auto configuration = registry_->configure(
            settings.pushToTalkShortcut.get(), settings.recordingShortcut.get(),
            settings.meetingShortcut.get(), settings.commandShortcut.get());
        if (configuration.meetingRequired && !configuration.meetingRegistered) {
            log(platform::PlatformLogLevel::error,
                "The selected meeting shortcut could not be registered");
        }
        if (configuration.anyRequiredNotRegistered()) {
            stopFunctionListener();
            publish(HotkeyListenerStatus::failed(std::string(reservedMessage)));
            return;
        }
    }
    if (settings.usesFunctionActivation()) {
        configureFunctionListener();
        return;
    }
    stopFunctionListener();
    log(platform::PlatformLogLevel::notice, "Dictation shortcut configuration is active");
    publish(HotkeyListenerStatus(HotkeyListenerStatus::Case::listening));
}

void HotkeyManager::configureFunctionListener() {
    stopFunctionListener();
    auto& hotkeys = deps_.hotkeys;
    const bool realFunctionKey = hotkeys.canWatchFunctionKey();
    const std::uint32_t symbol =
        realFunctionKey ? platform::functionKeySymbol : HotkeyKeyMap::defaultActivationKeySymbol;
    if (!hotkeys.watch(activationKeyID, symbol)) {
        log(platform::PlatformLogLevel::error, "The Fn/Globe listener could not be installed");
        publish(HotkeyListenerStatus::failed(std::string(functionListenerFailedMessage)));
        return;
    }
    functionListenerActive_ = true;
    activationKeyName_ =
        realFunctionKey ? std::string("Fn") : std::string(HotkeyKeyMap::defaultActivationKeyName);
    log(platform::PlatformLogLevel::notice, "Fn/Globe listener is active");
    publish(HotkeyListenerStatus(HotkeyListenerStatus::Case::listening));
}

void HotkeyManager::stopFunctionListener() {
    if (functionListenerActive_) {
        deps_.hotkeys.unwatch(activationKeyID);
    }
    functionListenerActive_ = false;
    activationKeyName_.reset();
}

void HotkeyManager::suspendHotkeys() {
    cancelReconfiguration();
    stopFunctionListener();
    stopDictationControlListener();
    if (registry_) {
        registry_->stop();
    }
    fnIsDown_ = false;
    log(platform::PlatformLogLevel::notice,
        "App hotkeys are suspended during shortcut configuration");
    publish(HotkeyListenerStatus(HotkeyListenerStatus::Case::stopped));
}

void HotkeyManager::configureDictationControlListener() {
    stopDictationControlListener();
    auto& hotkeys = deps_.hotkeys;
    if (deps_.settings.shortcutCaptureIsActive.get() ||
        hotkeys.support() != platform::HotkeySessionSupport::available) {
        return;
    }
    // Escape with any modifiers; Return and keypad Enter only without. A key another
    // application holds is simply not watched.
    constexpr std::uint32_t escape = 0xFF1B;
    constexpr std::uint32_t returnKey = 0xFF0D;
    constexpr std::uint32_t keypadEnter = 0xFF8D;
    hotkeys.grabForDecision(escapeKeyID, {escape, 0}, true);
    hotkeys.grabForDecision(returnKeyID, {returnKey, 0}, false);
    hotkeys.grabForDecision(enterKeyID, {keypadEnter, 0}, false);
    controlListenerActive_ = true;
}

void HotkeyManager::stopDictationControlListener() {
    if (!controlListenerActive_) {
        return;
    }
    for (std::uint32_t id : {escapeKeyID, returnKeyID, enterKeyID}) {
        deps_.hotkeys.ungrab(id);
    }
    controlListenerActive_ = false;
}

void HotkeyManager::decideControlKey(const platform::HotkeyEvent& event) {
    bool used = false;
    if (controlListenerActive_ && event.pressed && !event.isRepeat) {
        const auto& decide =
            event.id == escapeKeyID ? callbacks_.onCancel : callbacks_.onFinishLocked;
        used = decide && decide();
    }
    if (event.ticket != 0) {
        deps_.hotkeys.decide(event.ticket, used);
    }
}

void HotkeyManager::receive(const platform::HotkeyEvent& event) {
    if (event.id == escapeKeyID || event.id == returnKeyID || event.id == enterKeyID) {
        decideControlKey(event);
        return;
    }
    if (event.id == activationKeyID) {
        if (functionListenerActive_ && !event.isRepeat) {
            ActivationKeyEvent keyEvent;
            keyEvent.type = ActivationEventType::flagsChanged;
            keyEvent.keyCode = functionKeyCode;
            keyEvent.modifiers =
                event.pressed ? ActivationModifiers::function : ActivationModifiers();
            handleFunctionEvent(keyEvent);
        }
        return;
    }
    if (registry_) {
        registry_->handle(event);
    }
}

void HotkeyManager::handleFunctionEvent(const ActivationKeyEvent& event) {
    const auto& settings = deps_.settings;
    const auto intent =
        ActivationRouter::route(event, HotkeyChoice::function, MeetingHotkeyChoice::commandShiftM,
                                settings.usesFunctionActivation(), fnIsDown_);
    const bool meetingIsFunctionKey = settings.meetingShortcut.get().usesFunctionKey();
    if (intent == ActivationIntent::dictationPressed) {
        functionChordClaimed_ = false;
        log(platform::PlatformLogLevel::debug, "Fn/Globe press received");
        publish(HotkeyListenerStatus(HotkeyListenerStatus::Case::listening));
        if (meetingIsFunctionKey) {
            report("Fn/Globe meeting shortcut received");
            call(callbacks_.onMeetingToggle);
        } else {
            report("Fn/Globe pressed");
            call(callbacks_.onPress);
        }
    } else if (intent == ActivationIntent::dictationReleased) {
        if (functionChordClaimed_) {
            functionChordClaimed_ = false;
            return;
        }
        log(platform::PlatformLogLevel::debug, "Fn/Globe release received");
        if (meetingIsFunctionKey) {
            return;
        }
        report("Fn/Globe released");
        call(callbacks_.onRelease);
    }
}

void HotkeyManager::handleMeetingShortcut() {
    const auto& settings = deps_.settings;
    if (settings.shortcutCaptureIsActive.get()) {
        return;
    }
    if (holdsFunctionModifier(settings.meetingShortcut.get())) {
        functionChordClaimed_ = true;
    }
    report("Meeting shortcut received");
    call(callbacks_.onMeetingToggle);
}

void HotkeyManager::publish(HotkeyListenerStatus status) {
    if (callbacks_.onStatusChanged) {
        callbacks_.onStatusChanged(status);
    }
}

void HotkeyManager::report(const std::string& description) {
    if (callbacks_.onEventObserved) {
        callbacks_.onEventObserved(description);
    }
}

void HotkeyManager::log(platform::PlatformLogLevel level, std::string_view message) {
    if (deps_.log) {
        deps_.log->log(level, message);
    }
}

} // namespace vell

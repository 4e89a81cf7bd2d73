#pragma once

// The permission operations the app model calls, and the states it publishes. On this desktop
// the microphone is "granted" when the sound server has a source, accessibility when the
// accessibility bus is on, and automation of other applications is not available.

#include "VellCore/Concurrency/Task.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"

#include <functional>
#include <string_view>

namespace vell {

using MicrophonePermissionState = platform::MicrophoneAuthorization;

struct PermissionSnapshot {
    MicrophonePermissionState microphone = MicrophonePermissionState::notDetermined;
    bool accessibility = false;
    bool systemAudio = false;
    friend bool operator==(const PermissionSnapshot&, const PermissionSnapshot&) = default;
};

enum class SystemEventsPermissionState { notDetermined, granted, denied, unavailable };

enum class LaunchAtLoginState { disabled, enabled, requiresApproval, unavailable };

// Main thread; the asynchronous operations do their waiting elsewhere.
struct PermissionClient {
    std::function<PermissionSnapshot()> snapshot;
    // Asks the user where the desktop can; true when access is granted.
    std::function<Task<bool>()> requestMicrophone;
    // Opens the desktop's settings page for a permission ("Microphone", "Accessibility",
    // "ScreenCapture", "Automation"); where there is none it does nothing.
    std::function<void(std::string_view pane)> openPrivacySettings;
    std::function<Task<SystemEventsPermissionState>()> systemEventsStatus;
    std::function<Task<SystemEventsPermissionState>()> requestSystemEvents;
};

} // namespace vell

#pragma once

// The application's composition root. At launch it builds every long-lived service in start-up
// order (its members are declared in that order), hands each the services it needs by
// reference, publishes the container to the windows, builds the controllers other areas
// provide, starts the app model and opens the first window. It owns all of it for the life of
// the process, answers the desktop's activation and reopen requests, and coordinates quitting.
//
// Nothing here blocks the main thread on disk or the network: the data folder, the model
// folder, the event log and the database are opened on the blocking-work pool while the event
// loop runs. Any failure while building the services shows "Vell One could not start" and
// quits. Main thread.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMac/Shell/AppTermination.hpp"
#include "VellMac/Shell/LaunchRouting.hpp"
#include "VellMac/Shell/ShellIntegrations.hpp"
#include "VellMac/Shell/UpdateRelaunchGate.hpp"
#include "VellMac/Shell/WindowOpener.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

class AppContainer;
class AppModel;
class AppScenes;
class AppSettings;
class JSONFileSettingsStore;
class MainExecutor;
class ModelAvailabilityCenter;
class SettingsNavigation;
class ThemeEnvironment;
struct LaunchFoundation;
struct LiveApplication;
namespace platform {
class Appearance;
class FileLocations;
class PlatformLog;
} // namespace platform

class AppDelegate {
public:
    struct Environment {
        MainExecutor& main;
        std::filesystem::path settingsFile;
        const platform::FileLocations& locations;
        platform::Appearance& appearance;
        std::shared_ptr<platform::PlatformLog> log;
        // The data folder's and the model folder's name.
        std::string instanceDirectoryName = "Vell One";
        // Shows the launch failure's text to the user (modal); the delegate quits afterwards.
        std::function<void(const std::string& message)> showLaunchFailure;
        // Ends the event loop (the quit let through).
        std::function<void()> quit;
    };

    explicit AppDelegate(Environment environment);
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    // Filled by the other areas before launch.
    ShellIntegrations integrations;

    // Builds everything; returns at once, the services follow on the event loop.
    void applicationDidFinishLaunching(bool launchedByLoginItem);
    // Ends when the launch has finished or failed (benchmarks and tests).
    const TaskHandle<void>& launchTask() const { return launchTask_; }

    // The desktop's moments.
    void applicationDidBecomeActive();
    // A later launch asked to be reopened; returns `hasVisibleWindows`.
    bool applicationShouldHandleReopen(bool hasVisibleWindows);
    void workspaceDidWake();
    // What a later launch handed over: its links, or a reopen.
    void handle(const InstanceRequest& request);

    AppTermination::Reply applicationShouldTerminate();
    // Quit as the menus and the desktop's session ask for it: at once, or once the termination
    // task lets it through.
    void requestQuit();
    // After the event loop has ended: releases the system hooks and records the clean end.
    void applicationWillTerminate();

    AppContainer* container() const { return container_.get(); }
    const std::shared_ptr<AppModel>& model() const { return model_; }
    AppScenes& scenes() { return *scenes_; }
    WindowOpener& windowOpener() { return *windowOpener_; }
    UpdateRelaunchGate& updateRelaunchGate() { return updateRelaunchGate_; }

    // Shows the main window once onboarding is complete, else the onboarding window.
    void showMainWindowOrOnboarding();
    void showWelcomeTour();
    // A meeting prompt's "open Notetaker": once onboarding is complete, the main window comes
    // forward on the Notetaker section (asked again a moment later, for a window still opening).
    void openNotetaker();

private:
    static Task<void> launch(AppDelegate* self, std::shared_ptr<bool> alive,
                             bool launchedByLoginItem);
    void compose(LaunchFoundation foundation, bool launchedByLoginItem);
    void failLaunch(const std::string& message);
    TerminationSteps terminationSteps();

    Environment environment_;
    // ---- Built before launch: the windows' machinery.
    std::unique_ptr<AppScenes> scenes_;
    std::unique_ptr<WindowOpener> windowOpener_;
    UpdateRelaunchGate updateRelaunchGate_;
    AppTermination termination_;

    // ---- Start-up order.
    std::unique_ptr<JSONFileSettingsStore> settingsStore_;
    std::unique_ptr<AppSettings> settings_;
    std::shared_ptr<void> crashReporting_;
    std::unique_ptr<LaunchFoundation> foundation_; // data folder, model folder, stores
    std::shared_ptr<ModelAvailabilityCenter> modelAvailability_;
    // The model's neighbours: model selection, store, the desktop backends of dictation (they
    // outlive `model_`).
    std::unique_ptr<LiveApplication> live_;
    std::shared_ptr<AppModel> model_;
    std::unique_ptr<SettingsNavigation> settingsNavigation_;
    std::unique_ptr<ThemeEnvironment> theme_;
    std::unique_ptr<AppContainer> container_;
    std::shared_ptr<void> floatingPanel_;
    std::shared_ptr<void> statusItem_;
    std::shared_ptr<ShellHotkeys> hotkeys_;
    std::vector<Subscription> busyWork_;
    std::shared_ptr<ShellOnboarding> onboarding_;

    TaskHandle<void> launchTask_;
    TaskHandle<void> startupWork_;
    TaskHandle<void> menuTask_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace vell

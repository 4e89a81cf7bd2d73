#pragma once

// The parts of the application other areas build and the shell hosts: the pages and panes of
// its windows, the single windows of other features, and the controllers that live outside
// the windows (floating panel, menu-bar item, main menu, hot keys, onboarding, crash
// reporting). Each is filled before launch; an absent one is simply not there. The launch
// calls them in start-up order and keeps what they return for the life of the process.
// Main thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellMac/Shell/AppContainer.hpp"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace vell {

namespace storage {
struct AppSupportPaths;
}
class AppModel;
class AppSettings;
struct TerminationSteps;

// The global shortcuts as the shell drives them.
class ShellHotkeys {
public:
    virtual ~ShellHotkeys() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    // Re-arms the listener and the shortcuts (after permissions or settings may have changed).
    virtual void configure() = 0;
};

// The first-run window's controller.
class ShellOnboarding {
public:
    virtual ~ShellOnboarding() = default;
    // Does nothing once onboarding has completed.
    virtual void show() = 0;
};

struct ShellIntegrations {
    // The windows' pages, panes and the sidebar's update row.
    ShellPages pages;
    // "onboarding", "diagnostics", "support": builds the window the first time it is asked for.
    std::map<std::string, std::function<QWidget*(AppContainer&)>> singleWindows;
    // Right after the settings: crash reporting and its consent binding.
    std::function<std::shared_ptr<void>(AppSettings&)> makeCrashReporting;
    // Before the app model starts: the features' hooks on the app model (dictation road,
    // meetings, usage, failure reporting).
    std::function<void(AppModel&, AppContainer&)> wireAppModel;
    // The start-up work that may wait (the launcher's commands and its authoring socket, the
    // summary file watcher): started on the main thread once the app model exists, not awaited.
    std::function<Task<void>(AppContainer&, const storage::AppSupportPaths&)> launchTask;
    // After the container is published, in this order.
    std::function<std::shared_ptr<void>(AppContainer&)> makeFloatingPanel;
    std::function<std::shared_ptr<void>(AppContainer&)> makeStatusItem;
    // Run half a second after launch, and again whenever `mainMenuIsInstalled` says false when
    // the application becomes active.
    std::function<void(AppContainer&)> installMainMenu;
    std::function<bool()> mainMenuIsInstalled;
    std::function<std::shared_ptr<ShellHotkeys>(AppContainer&)> makeHotkeys;
    // `completed` marks onboarding done, drops the controller and opens the main window.
    std::function<std::shared_ptr<ShellOnboarding>(AppContainer&, std::function<void()> completed)>
        makeOnboarding;
    // The termination steps of the features (the recording start, the launcher's shutdown,
    // cancelling dictation and meeting capture, the note edit being written).
    std::function<void(TerminationSteps&)> terminationSteps;
    // Before the process ends (after the termination task): release of system hooks.
    std::function<void()> willTerminate;
};

} // namespace vell

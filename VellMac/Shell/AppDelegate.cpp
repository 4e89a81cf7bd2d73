#include "VellMac/Shell/AppDelegate.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/JSONFileSettingsStore.hpp"
#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/AppNotifications.hpp"
#include "VellMac/Shell/AppScenes.hpp"
#include "VellMac/Shell/LaunchFoundation.hpp"
#include "VellMac/Shell/LiveAppModel.hpp"
#include "VellMac/Shell/SettingsNavigation.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace vell {

namespace {

// How long the main menu waits after launch before it is installed.
constexpr double menuInstallDelay = 0.5;

} // namespace

AppDelegate::AppDelegate(Environment environment)
    : environment_(std::move(environment)), scenes_(std::make_unique<AppScenes>()),
      windowOpener_(std::make_unique<WindowOpener>(*scenes_)),
      termination_(environment_.main, std::make_shared<SystemClock>()) {}

AppDelegate::~AppDelegate() {
    *alive_ = false;
    // The windows go before the services they show.
    scenes_.reset();
}

void AppDelegate::applicationDidFinishLaunching(bool launchedByLoginItem) {
    settingsStore_ =
        std::make_unique<JSONFileSettingsStore>(environment_.settingsFile, environment_.log);
    settings_ = std::make_unique<AppSettings>(*settingsStore_, environment_.log);
    if (integrations.makeCrashReporting) {
        crashReporting_ = integrations.makeCrashReporting(*settings_);
    }
    launchTask_ = spawn(environment_.main, launch(this, alive_, launchedByLoginItem));
}

Task<void> AppDelegate::launch(AppDelegate* self, std::shared_ptr<bool> alive,
                               bool launchedByLoginItem) {
    std::optional<LaunchFoundation> foundation;
    std::string failure;
    try {
        LaunchFoundation built = co_await buildLaunchFoundation(
            self->environment_.instanceDirectoryName, self->environment_.locations);
        foundation = std::move(built);
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "An unexpected error occurred.";
    }
    if (!*alive) {
        co_return;
    }
    if (!foundation) {
        self->failLaunch(failure);
        co_return;
    }
    try {
        self->compose(std::move(*foundation), launchedByLoginItem);
    } catch (const std::exception& error) {
        self->failLaunch(error.what());
    }
}

void AppDelegate::failLaunch(const std::string& message) {
    if (environment_.log) {
        environment_.log->log(platform::PlatformLogLevel::error,
                              "Vell One could not start: " + message);
    }
    if (environment_.showLaunchFailure) {
        environment_.showLaunchFailure(message);
    }
    if (environment_.quit) {
        environment_.quit();
    }
}

void AppDelegate::compose(LaunchFoundation foundation, bool launchedByLoginItem) {
    foundation_ = std::make_unique<LaunchFoundation>(std::move(foundation));
    modelAvailability_ = makeLiveModelAvailability(environment_.main, foundation_->modelStorePaths);
    live_ = std::make_unique<LiveApplication>(
        makeLiveApplication(environment_.main, *settings_, modelAvailability_, *foundation_));
    model_ = live_->model;
    settingsNavigation_ = std::make_unique<SettingsNavigation>(*settingsStore_);
    theme_ = std::make_unique<ThemeEnvironment>(*settings_, environment_.appearance);

    container_ = std::make_unique<AppContainer>(model_, *settings_, *settingsStore_,
                                                *settingsNavigation_, *windowOpener_, *theme_);
    container_->live = live_.get();
    container_->pages = integrations.pages;
    for (const auto& [event, factory] : integrations.singleWindows) {
        scenes_->singleWindows[event] = [factory, container = container_.get()] {
            return factory(*container);
        };
    }
    if (integrations.wireAppModel) {
        integrations.wireAppModel(*model_, *container_);
    }
    if (integrations.launchTask) {
        startupWork_ =
            spawn(environment_.main, integrations.launchTask(*container_, foundation_->paths));
    }
    busyWork_ = followBusyWork(*model_, updateRelaunchGate_);
    // From here on the windows see a complete container.
    scenes_->setContainer(*container_);

    if (integrations.makeFloatingPanel) {
        floatingPanel_ = integrations.makeFloatingPanel(*container_);
    }
    if (integrations.makeStatusItem) {
        statusItem_ = integrations.makeStatusItem(*container_);
    }
    if (integrations.installMainMenu) {
        auto install = integrations.installMainMenu;
        menuTask_ = spawn(environment_.main,
                          [install, container = container_.get(), alive = alive_]() -> Task<void> {
                              SystemClock clock(SystemClock::Kind::continuous);
                              co_await clock.sleep(menuInstallDelay);
                              if (*alive) {
                                  install(*container);
                              }
                          });
    }
    if (integrations.makeHotkeys) {
        hotkeys_ = integrations.makeHotkeys(*container_);
    }
    model_->start(launchedByLoginItem);
    if (hotkeys_) {
        hotkeys_->start();
    }
    if (settings_->hasCompletedOnboarding.get() || !integrations.makeOnboarding) {
        windowOpener_->openMainWindow();
    } else {
        showWelcomeTour();
    }
}

void AppDelegate::showWelcomeTour() {
    if (onboarding_) {
        onboarding_->show();
        return;
    }
    if (!model_ || !integrations.makeOnboarding) {
        return;
    }
    std::weak_ptr<bool> alive = alive_;
    onboarding_ = integrations.makeOnboarding(*container_, [this, alive] {
        if (!alive.lock()) {
            return;
        }
        settings_->hasCompletedOnboarding = true;
        onboarding_.reset();
        windowOpener_->openMainWindow();
    });
    if (onboarding_) {
        onboarding_->show();
    }
}

void AppDelegate::showMainWindowOrOnboarding() {
    if (model_ && settings_->hasCompletedOnboarding.get()) {
        windowOpener_->openMainWindow();
        return;
    }
    if (!integrations.makeOnboarding) {
        // No first-run window in this build: the main window is the way in.
        windowOpener_->openMainWindow();
        return;
    }
    showWelcomeTour();
}

void AppDelegate::openNotetaker() {
    if (!settings_ || !settings_->hasCompletedOnboarding.get()) {
        return;
    }
    showMainWindowOrOnboarding();
    for (const int delay : {0, 600}) {
        QTimer::singleShot(delay, qApp, [] {
            AppNotifications::defaultCenter().postSelectSection(
                std::string(rawValue(AppSection::notetaker)));
        });
    }
}

void AppDelegate::applicationDidBecomeActive() {
    if (model_) {
        model_->refreshPermissions();
        model_->refreshLaunchAtLogin();
    }
    if (hotkeys_ && !settings_->shortcutCaptureIsActive.get()) {
        hotkeys_->configure();
    }
    if (model_) {
        model_->restartCalendarMonitor(CalendarRefreshTrigger::activation);
        settings_->agentAccess().refreshAgentAppConnection();
    }
    if (container_ && integrations.installMainMenu && integrations.mainMenuIsInstalled &&
        !integrations.mainMenuIsInstalled()) {
        integrations.installMainMenu(*container_);
    }
}

bool AppDelegate::applicationShouldHandleReopen(bool hasVisibleWindows) {
    if (hasVisibleWindows) {
        // Reopening a running application brings it to the front; nothing new opens.
        scenes_->bringForward(WindowOpener::mainWindowIdentifier);
        return true;
    }
    if (!onboarding_) {
        showMainWindowOrOnboarding();
    } else {
        onboarding_->show();
    }
    return false;
}

void AppDelegate::workspaceDidWake() {
    if (model_) {
        model_->restartCalendarMonitor(CalendarRefreshTrigger::wake);
    }
}

void AppDelegate::handle(const InstanceRequest& request) {
    if (request.sceneEvents.empty()) {
        applicationShouldHandleReopen(scenes_->hasVisibleWindows());
        return;
    }
    for (const auto& event : request.sceneEvents) {
        if (event == "main") {
            showMainWindowOrOnboarding();
        } else {
            windowOpener_->openScene(event);
        }
    }
}

TerminationSteps AppDelegate::terminationSteps() {
    TerminationSteps steps;
    if (integrations.terminationSteps) {
        integrations.terminationSteps(steps);
    }
    std::weak_ptr<bool> alive = alive_;
    steps.stopHotkeys = [hotkeys = hotkeys_] {
        if (hotkeys) {
            hotkeys->stop();
        }
    };
    steps.markTerminating = [model = model_] { model->isTerminating = true; };
    steps.shutdownServices =
        [center = modelAvailability_, store = foundation_ ? foundation_->store : nullptr,
         maintenance = foundation_ ? foundation_->maintenanceStore : nullptr]() -> Task<void> {
        if (center) {
            co_await shutdownModelAvailability(center);
        }
        if (store) {
            co_await store->shutdown();
        }
        if (maintenance) {
            co_await maintenance->shutdown();
        }
    };
    steps.reply = [this, alive] {
        if (alive.lock() && environment_.quit) {
            environment_.quit();
        }
    };
    return steps;
}

AppTermination::Reply AppDelegate::applicationShouldTerminate() {
    return termination_.shouldTerminate(model_ != nullptr, terminationSteps());
}

void AppDelegate::requestQuit() {
    if (applicationShouldTerminate() == AppTermination::Reply::terminateNow && environment_.quit) {
        environment_.quit();
    }
}

void AppDelegate::applicationWillTerminate() {
    if (hotkeys_) {
        hotkeys_->stop();
    }
    if (integrations.willTerminate) {
        integrations.willTerminate();
    }
    if (foundation_) {
        DiagnosticsCenter::shared().stopCleanly();
    }
    crashReporting_.reset();
}

} // namespace vell

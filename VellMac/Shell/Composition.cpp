#include "VellMac/Shell/Composition.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellCrashDiagnostics/Control/ApplicationCrashDiagnostics.hpp"
#include "VellDesign/Applications/ApplicationCatalog.hpp"
#include "VellDesign/Keycaps/KeycapLegend.hpp"
#include "VellMac/AppModel/AppModel.hpp"
#include "VellMac/Diagnostics/AppDiagnosticsFacts.hpp"
#include "VellMac/Diagnostics/DiagnosticsWindow.hpp"
#include "VellMac/Dictation/DictationPage.hpp"
#include "VellMac/Dictation/DictationSettingsPane.hpp"
#include "VellMac/Dictation/DictionaryPage.hpp"
#include "VellMac/Dictation/SnippetsPage.hpp"
#include "VellMac/Dictation/StylePage.hpp"
#include "VellMac/Hotkeys/HotkeyKeyMap.hpp"
#include "VellMac/Hotkeys/HotkeyManager.hpp"
#include "VellMac/Launch/CrashDiagnosticsConsentBinding.hpp"
#include "VellMac/Menus/MainMenu.hpp"
#include "VellMac/Menus/StatusItemController.hpp"
#include "VellMac/Menus/StatusMenuReading.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Onboarding/AppOnboardingServices.hpp"
#include "VellMac/Onboarding/OnboardingView.hpp"
#include "VellMac/Onboarding/OnboardingWindowController.hpp"
#include "VellMac/Panel/FloatingPanel.hpp"
#include "VellMac/Panel/HUDPanelController.hpp"
#include "VellMac/Panel/HUDView.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Shell/AppContainer.hpp"
#include "VellMac/Shell/AppDelegate.hpp"
#include "VellMac/Shell/AppNotifications.hpp"
#include "VellMac/Shell/AppScenes.hpp"
#include "VellMac/Shell/LiveAppModel.hpp"
#include "VellMac/Shell/LiveDictationScreens.hpp"
#include "VellMac/Shell/LiveSettingsPanes.hpp"
#include "VellMac/Shell/MainWindow.hpp"
#include "VellMac/Shell/SettingsNavigation.hpp"
#include "VellMac/Shell/ShellIntegrations.hpp"
#include "VellMac/Shell/ThemeEnvironment.hpp"
#include "VellMac/Shell/WindowOpener.hpp"
#include "VellPlatform/Applications/ApplicationDirectory.hpp"
#include "VellPlatform/FileManager/FileManagerReveal.hpp"
#include "VellPlatform/FloatingWindows/X11FloatingWindows.hpp"
#include "VellPlatform/GlobalHotkeys/X11GlobalHotkeys.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

#include <QApplication>
#include <QTimer>

#include <cstdlib>

namespace vell {

namespace {

// What the composition builds once per container and the windows share; it goes with the
// container, after the windows and before the app model.
struct Composed {
    std::unique_ptr<LiveDictationScreens> screens;
    std::unique_ptr<platform::ApplicationDirectory> applications;
    std::unique_ptr<design::ApplicationCatalog> catalog;
    std::unique_ptr<DiagnosticsSources> diagnostics;
    // One connection to the X server's keys serves the hot keys, the panel's Escape and the
    // shortcut pane's trial grab.
    std::unique_ptr<platform::X11GlobalHotkeys> globalKeys;
    std::unique_ptr<platform::X11FloatingWindows> floatingWindows;
};

Composed& composed(AppContainer& container) {
    if (!container.composition) {
        container.composition = std::make_shared<Composed>();
    }
    return *std::static_pointer_cast<Composed>(container.composition);
}

LiveApplication& live(AppContainer& container) {
    return *container.live;
}

// A closure that runs `action` on the app model while it exists.
template <class Action> auto onModel(std::weak_ptr<AppModel> weak, Action action) {
    return [weak = std::move(weak), action] {
        if (auto model = weak.lock()) {
            action(*model);
        }
    };
}

// The event log, selected in the desktop's file manager.
void revealDiagnosticLog() {
    DiagnosticsCenter::shared().revealDiagnostics([](const std::filesystem::path& log) {
        platform::makeLinuxFileManagerReveal()->showItem(log);
    });
}

// The panel's capsule and the tray's item: a hands-free dictation that inserts its text.
void beginHandsFreeDictation(AppModel& model) {
    model.functionDictationGesture.reset();
    model.beginRecording(false, true, FunctionDictationGesture::Mode::locked, false);
}

DictationScreensModel& screens(AppContainer& container, MainExecutor& main) {
    auto& shared = composed(container);
    if (!shared.screens) {
        auto& application = live(container);
        shared.screens = std::make_unique<LiveDictationScreens>(
            main, application.model, container.settings, application.selection,
            application.modelStore, application.store);
    }
    return *shared.screens;
}

platform::X11GlobalHotkeys& globalKeys(AppContainer& container) {
    auto& shared = composed(container);
    if (!shared.globalKeys) {
        shared.globalKeys = std::make_unique<platform::X11GlobalHotkeys>();
    }
    return *shared.globalKeys;
}

} // namespace

void composeMainPages(ShellIntegrations& integrations, MainExecutor& main) {
    auto& pages = integrations.pages.main;
    pages[AppSection::dictation] = [&main](AppContainer& container, QWidget* parent) {
        auto openPermissions = [&container] {
            container.openSettings(SettingsDestination::permissions);
        };
        return new DictationPage(screens(container, main), openPermissions,
                                 container.theme.current(), parent);
    };
    pages[AppSection::dictionary] = [&main](AppContainer& container, QWidget* parent) {
        return new DictionaryPage(screens(container, main), container.theme.current(), parent);
    };
    pages[AppSection::snippets] = [&main](AppContainer& container, QWidget* parent) {
        return new SnippetsPage(screens(container, main), container.defaults,
                                container.theme.current(), parent);
    };
    pages[AppSection::style] = [&main](AppContainer& container, QWidget* parent) {
        auto& shared = composed(container);
        if (!shared.catalog) {
            shared.applications = platform::makeDesktopEntryDirectory();
            shared.catalog = std::make_unique<design::ApplicationCatalog>(*shared.applications);
        }
        auto openWritingModels = [&container] {
            container.openSettings(SettingsDestination::writingModels);
        };
        return new StylePage(screens(container, main), *shared.catalog, openWritingModels,
                             container.theme.current(), parent);
    };
    // Notetaker and Launcher have no pages in this build yet: they keep the shell's placeholder.
}

void composeSettingsPanes(ShellIntegrations& integrations, MainExecutor& main) {
    const auto pane = [](QWidget* (*make)(const LivePaneServices&, QWidget*)) {
        return [make](AppContainer& container, QWidget* parent) {
            const LivePaneServices services{
                .model = *container.model,
                .settings = container.settings,
                .live = live(container),
                .environment = container.theme.current(),
                .keys = [&container]() -> platform::GlobalHotkeys& {
                    return globalKeys(container);
                },
                .manageModels =
                    [&container] {
                        container.settingsNavigation.select(SettingsSection::models);
                        container.showSettings();
                    },
            };
            return make(services, parent);
        };
    };
    auto& panes = integrations.pages.settings;
    panes[SettingsSection::general] = pane(makeGeneralPane);
    panes[SettingsSection::shortcuts] = pane(makeShortcutsPane);
    panes[SettingsSection::models] = pane(makeModelsPane);
    panes[SettingsSection::storage] = pane(makeStoragePane);
    panes[SettingsSection::permissions] = pane(makePermissionsPane);
    panes[SettingsSection::dictation] = [&main](AppContainer& container, QWidget* parent) {
        return new DictationSettingsPane(screens(container, main), container.theme.current(),
                                         parent);
    };
    // Notetaker, Launcher and Connections have no panes in this build yet.
}

namespace {

// The first-run window: its services outlive its controller, which outlives its window. The
// delegate drops this object from inside `completed`, so the controller's own call ends first.
class LiveOnboarding final : public ShellOnboarding {
public:
    LiveOnboarding(MainExecutor& main, AppContainer& container, std::function<void()> completed)
        : container_(container), services_(*container.model, container.settings,
                                           *container.live->selection, *container.live->center),
          controller_(
              main, std::make_shared<SystemClock>(SystemClock::Kind::monotonic), services_,
              [this] { open(); },
              [this, completed = std::move(completed)] {
                  if (window_) {
                      window_->hide();
                  }
                  QTimer::singleShot(0, qApp, completed);
              }) {}
    ~LiveOnboarding() override { window_.reset(); }

    void show() override { controller_.show(); }

private:
    void open() {
        if (!window_) {
            window_ = std::make_unique<OnboardingWindow>(controller_, container_.theme.current());
            container_.theme.observe(window_.get(),
                                     [window = window_.get()](const auto& environment) {
                                         window->setEnvironment(environment);
                                     });
        }
        window_->show();
        window_->raise();
        window_->activateWindow();
    }

    AppContainer& container_;
    AppOnboardingServices services_;
    OnboardingWindowController controller_;
    std::unique_ptr<OnboardingWindow> window_;
};

} // namespace

void composeWindows(ShellIntegrations& integrations, MainExecutor& main) {
    integrations.makeOnboarding =
        [&main](AppContainer& container,
                std::function<void()> completed) -> std::shared_ptr<ShellOnboarding> {
        return std::make_shared<LiveOnboarding>(main, container, std::move(completed));
    };
    integrations.singleWindows["diagnostics"] = [](AppContainer& container) -> QWidget* {
        auto& shared = composed(container);
        if (!shared.diagnostics) {
            auto& application = live(container);
            shared.diagnostics = std::make_unique<DiagnosticsSources>();
            auto& sources = *shared.diagnostics;
            sources.facts = [&application, &settings = container.settings] {
                return appDiagnosticsFacts(*application.model, settings, *application.selection,
                                           design::functionKeyLabel().name);
            };
            sources.snapshot = [] { return DiagnosticsCenter::shared().snapshot(); };
            sources.copy = [model = application.model](const std::string& text) {
                model->copyTranscript(text);
            };
            sources.revealLog = revealDiagnosticLog;
            // The latest dictation's timing has no source here yet.
            sources.changes = {&application.model->objectWillChange,
                               &container.settings.objectWillChange};
        }
        auto* window =
            new DiagnosticsWindow(*shared.diagnostics, container.theme.current(), nullptr);
        container.theme.observe(
            window, [window](const auto& environment) { window->setEnvironment(environment); });
        return window;
    };
}

namespace {

class LiveHotkeys final : public ShellHotkeys {
public:
    explicit LiveHotkeys(std::shared_ptr<HotkeyManager> manager) : manager_(std::move(manager)) {}
    ~LiveHotkeys() override { manager_->stop(); }
    void start() override {
        manager_->start();
        showActivationKey();
    }
    void stop() override { manager_->stop(); }
    void configure() override {
        manager_->refreshPermissionSensitiveMonitors();
        showActivationKey();
    }

private:
    // The keycaps show the key the user really presses for Fn/Globe on this keyboard.
    void showActivationKey() {
        const auto& name = manager_->activationKeyName();
        if (name && *name == HotkeyKeyMap::defaultActivationKeyName) {
            design::setFunctionKeyLabel({*name, *name});
        } else {
            design::setFunctionKeyLabel({});
        }
    }

    std::shared_ptr<HotkeyManager> manager_;
};

} // namespace

void composeHotkeysAndPanel(ShellIntegrations& integrations, MainExecutor& main) {
    integrations.makeHotkeys = [&main](AppContainer& container) -> std::shared_ptr<ShellHotkeys> {
        std::weak_ptr<AppModel> weak = container.model;
        // Every key reaches the app model's own entry for it.
        const auto to = [weak](auto action) { return onModel(weak, action); };
        const auto decide = [weak](auto action) {
            return [weak, action] {
                auto model = weak.lock();
                return model && action(*model);
            };
        };
        HotkeyManager::Callbacks callbacks{
            .onPress = to([](AppModel& model) { model.activationPressed(); }),
            .onRelease = to([](AppModel& model) { model.activationReleased(); }),
            .onPushToTalkPress = to([](AppModel& model) { model.pushToTalkShortcutPressed(); }),
            .onPushToTalkRelease = to([](AppModel& model) { model.pushToTalkShortcutReleased(); }),
            .onToggle = to([](AppModel& model) { model.toggleDictation(true); }),
            .onCancel = decide([](AppModel& model) { return model.cancelDictationIfRecording(); }),
            .onFinishLocked = decide(
                [](AppModel& model) { return model.finishLockedFunctionDictationIfRecording(); }),
            // Meetings are not in this build yet.
            .onMeetingToggle = {},
            .onCommands = to(
                [&main](AppModel& model) { spawn(main, model.toggleCommandCaptureFromHotkey()); }),
            .onStatusChanged =
                [weak](const HotkeyListenerStatus& status) {
                    if (auto model = weak.lock()) {
                        model->updateHotkeyListenerStatus(status);
                    }
                },
            .onEventObserved =
                [weak](const std::string& description) {
                    if (auto model = weak.lock()) {
                        model->noteHotkeyEvent(description);
                    }
                },
        };
        auto manager = HotkeyManager::make({container.settings, globalKeys(container), main,
                                            platform::makeSystemPlatformLog("hotkey"),
                                            platform::makeSystemPlatformLog("hotkey.carbon")},
                                           std::move(callbacks));
        return std::make_shared<LiveHotkeys>(std::move(manager));
    };

    integrations.makeFloatingPanel = [&main](AppContainer& container) -> std::shared_ptr<void> {
        auto& shared = composed(container);
        if (!shared.floatingWindows) {
            shared.floatingWindows = std::make_unique<platform::X11FloatingWindows>();
        }
        AppModel& model = *container.model;
        std::weak_ptr<AppModel> weak = container.model;
        const auto to = [weak](auto action) { return onModel(weak, action); };
        auto panelModel = HUDPanelModel::of(model, container.settings);
        panelModel.cancelDictation = to([](AppModel& m) { m.cancelDictation(); });
        panelModel.dismissDictationStatusNotice =
            to([](AppModel& m) { m.dismissDictationStatusNotice(); });
        panelModel.toggleCommandCapture = to([](AppModel& m) { m.toggleCommandCapture(); });

        auto viewModel = HUDViewModel::of(model, container.settings, model.audioMeter);
        viewModel.cancelDictation = panelModel.cancelDictation;
        viewModel.dismissDictationStatusNotice = panelModel.dismissDictationStatusNotice;
        viewModel.copyTranscript = [weak](const std::string& text) {
            if (auto strong = weak.lock()) {
                strong->copyTranscript(text);
            }
        };
        viewModel.stopAndProcess = to([](AppModel& m) { m.stopAndProcess(); });
        viewModel.beginLockedDictation = to(beginHandsFreeDictation);
        viewModel.now = [] { return Date::now(); };
        // The launcher and meeting pills are not in this build yet: not shown.

        auto& theme = container.theme;
        auto controller = HUDPanelController::make(
            panelModel,
            makeDesktopPanelEnvironment(
                main, globalKeys(container), [&theme] { return theme.current().reduceMotion; },
                [](std::string_view kind, std::string_view detail) {
                    DiagnosticsCenter::shared().record(std::string(kind), std::string(detail));
                }),
            makeFloatingPanelFactory(viewModel, theme.current(), shared.floatingWindows.get()));
        return controller;
    };
}

void composeTrayAndCrashReporting(AppDelegate& delegate) {
    auto& integrations = delegate.integrations;
    struct CrashReporting {
        std::unique_ptr<CrashDiagnosticsController> controller =
            makeApplicationCrashDiagnosticsController();
        std::optional<CrashDiagnosticsConsentBinding> binding;
        ~CrashReporting() {
            binding->cancel();
            controller->shutdown();
        }
    };
    // The delegate owns the reporting; the app model's failures reach it while it exists.
    auto made = std::make_shared<std::weak_ptr<CrashReporting>>();
    integrations.makeCrashReporting = [made](AppSettings& settings) -> std::shared_ptr<void> {
        auto reporting = std::make_shared<CrashReporting>();
        reporting->binding.emplace(settings, *reporting->controller);
        *made = reporting;
        return reporting;
    };
    integrations.wireAppModel = [&delegate, made](AppModel& model, AppContainer&) {
        model.requestTermination = [&delegate] { delegate.requestQuit(); };
        model.reportDiagnosticFailure = [made](const DiagnosticFailure& failure) {
            if (auto reporting = made->lock()) {
                reporting->controller->report(failure);
            }
        };
    };
    integrations.makeStatusItem = [&delegate](AppContainer& container) -> std::shared_ptr<void> {
        AppModel& model = *container.model;
        const std::weak_ptr<AppModel> weak = container.model;
        StatusItemController::Actions actions{
            .beginHandsFreeDictation = onModel(weak, beginHandsFreeDictation),
            .stopAndProcess = onModel(weak, [](AppModel& m) { m.stopAndProcess(); }),
            .copyTranscript =
                [weak](const std::string& text) {
                    if (auto strong = weak.lock()) {
                        strong->copyTranscript(text);
                    }
                },
            // Meetings are not in this build yet.
            .toggleMeetingCapture = {},
            .toggleMeetingPause = {},
            .openMainWindow = [&delegate] { delegate.showMainWindowOrOnboarding(); },
            .openSettings = [&container] { container.openSettings(SettingsDestination::current); },
            .openSupport = [&container] { container.windowOpener.openScene("support"); },
            .quit = [&delegate] { delegate.requestQuit(); },
        };
        auto readState = [&model, &settings = container.settings] {
            return readStatusMenuState(model, settings, StatusMenuSources{});
        };
        return std::make_shared<StatusItemController>(readState, std::move(actions),
                                                      model.hotkeyListenerStatus,
                                                      container.settings.showMenuBarIcon);
    };
}

void composeMainMenu(AppDelegate& delegate) {
    auto& integrations = delegate.integrations;
    // The menus live in the main window's menu bar; a window opened later gets them when the
    // application next becomes active (the shell asks `mainMenuIsInstalled` then).
    integrations.installMainMenu = [&delegate](AppContainer& container) {
        auto* window = delegate.scenes().mainWindow();
        if (window == nullptr) {
            return;
        }
        MainMenu::install(
            *window->menuBar(),
            MenuActions{
                .workspaceIsReady =
                    [&settings = container.settings] {
                        return settings.hasCompletedOnboarding.get();
                    },
                // Notes are not in this build yet.
                .canCreateNote = [] { return false; },
                .newNoteAction = {},
                .showDiagnosticsAction =
                    [&container] { container.windowOpener.openScene("diagnostics"); },
                .showSupportAction = [&container] { container.windowOpener.openScene("support"); },
                .showMainWindowAction = [&delegate] { delegate.showMainWindowOrOnboarding(); },
                .showWelcomeTourAction = [&delegate] { delegate.showWelcomeTour(); },
                .selectSection =
                    [](const std::string& section) {
                        AppNotifications::defaultCenter().postSelectSection(section);
                    },
                .focusSearch = [] { AppNotifications::defaultCenter().postFocusSearch(); },
                .revealDiagnosticLog = revealDiagnosticLog,
                .showSettings = [&container] { container.showSettings(); },
                // No About window in this build.
                .showAbout = {},
                .hideApplication =
                    [] {
                        for (auto* window : QApplication::topLevelWidgets()) {
                            window->hide();
                        }
                    },
                .quit = [&delegate] { delegate.requestQuit(); },
            });
    };
    integrations.mainMenuIsInstalled = [&delegate] {
        auto* window = delegate.scenes().mainWindow();
        return window == nullptr || MainMenu::isInstalled(window->menuBar());
    };
}

void composeApplication(AppDelegate& delegate, MainExecutor& main) {
    auto& integrations = delegate.integrations;
    composeMainPages(integrations, main);
    composeSettingsPanes(integrations, main);
    composeWindows(integrations, main);
    composeHotkeysAndPanel(integrations, main);
    composeTrayAndCrashReporting(delegate);
    composeMainMenu(delegate);
}

} // namespace vell

// vell-one: the program entry. Chooses the road (the packaged-resource check, the move out of a
// temporary location, or the application), keeps one running instance per user, and runs the
// application's event loop around its delegate.

#include "VellMac/Launch/PackagedResourceCheck.hpp"
#include "VellMac/Onboarding/OnboardingWelcomeView.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/Settings/JSONFileSettingsStore.hpp"
#include "VellMac/Shell/AppDelegate.hpp"
#include "VellMac/Shell/Composition.hpp"
#include "VellMac/Shell/LaunchRouting.hpp"
#include "VellMac/Shell/SingleInstance.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"
#include "VellPlatform/Appearance/Appearance.hpp"
#include "VellPlatform/Files/FileLocations.hpp"
#include "VellPlatform/Logging/JournalPlatformLog.hpp"

#include <QApplication>
#include <QMessageBox>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

namespace {

using namespace vell;

// The option the autostart entry starts the program with.
constexpr std::string_view loginItemOption = "--login-item";

int signalPipe[2] = {-1, -1};

void forwardSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

std::optional<std::string> environmentVariable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
}

// The session's end and Ctrl+C quit the way the menu's Quit does.
void quitOnTerminationSignals(AppDelegate& delegate) {
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [&delegate] {
        char byte = 0;
        while (read(signalPipe[0], &byte, 1) == 1) {
        }
        delegate.requestQuit();
    });
    struct sigaction action {};
    action.sa_handler = forwardSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

int runApplication(int argc, char** argv, const std::vector<std::string>& arguments) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vell One"));
    QApplication::setDesktopFileName(QStringLiteral("vell-one"));
    // Closing the last window leaves the application running.
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance(SingleInstance::defaultSocket());
    if (instance.claim(instanceRequest(arguments)) == SingleInstance::Role::handedOver) {
        return 0;
    }

    // Tasks still suspended when the event loop ends (a sleep, a background check) are woken
    // onto the main executor until the process exits: it is closed where the event loop's
    // objects go, after the delegate, and drops them.
    QtMainExecutor& main = QtMainExecutor::forProcess();
    const auto closeMain = qScopeGuard([&main] { main.close(); });
    const platform::LinuxFileLocations locations;
    const std::unique_ptr<platform::Appearance> appearance = platform::makePortalAppearance();
    auto log = std::make_shared<platform::JournalPlatformLog>("com.korvane.vell.mac", "app");
    AppDelegate delegate(AppDelegate::Environment{
        .main = main,
        .settingsFile = defaultSettingsFile(environmentVariable),
        .locations = locations,
        .appearance = *appearance,
        .log = log,
        .showLaunchFailure =
            [](const std::string& message) {
                QMessageBox alert(QMessageBox::Critical, QStringLiteral("Vell One"),
                                  QStringLiteral("Vell One could not start"), QMessageBox::Ok);
                alert.setInformativeText(QString::fromStdString(message));
                alert.exec();
            },
        .quit = [] { QTimer::singleShot(0, qApp, &QCoreApplication::quit); },
    });

    composeApplication(delegate, main);

    instance.onRequest([&delegate](const InstanceRequest& request) { delegate.handle(request); });
    QObject::connect(&application, &QGuiApplication::applicationStateChanged, &application,
                     [&delegate](Qt::ApplicationState state) {
                         if (state == Qt::ApplicationActive) {
                             delegate.applicationDidBecomeActive();
                         }
                     });
    quitOnTerminationSignals(delegate);

    const bool launchedByLoginItem =
        std::find(arguments.begin(), arguments.end(), loginItemOption) != arguments.end();
    delegate.applicationDidFinishLaunching(launchedByLoginItem);
    for (const auto& event : instanceRequest(arguments).sceneEvents) {
        if (event != "main") {
            delegate.windowOpener().openScene(event);
        }
    }
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}

// The packaged build's self-test: the first onboarding page, the artwork, the compiled symbols
// and the shipped model manifests. It draws off screen, so it needs no desktop.
int checkPackagedResources(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    InMemorySettingsStore defaults;
    AppSettings settings(defaults);
    const auto inputs = PackagedResourceCheck::Inputs::defaults([&settings]() -> QWidget* {
        return new OnboardingWelcomeView([] { return false; }, [](bool) {}, [] {},
                                         settings.diagnosticsSharingDescription(),
                                         design::DesignEnvironment{});
    });
    return PackagedResourceCheck::run(inputs, std::cout, std::cerr);
}

} // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv, argv + argc);
    LaunchRoads roads;
    roads.checkPackagedResources = [&] { return checkPackagedResources(argc, argv); };
    roads.runApplication = [&] { return runApplication(argc, argv, arguments); };
    return runLaunch(arguments, roads);
}

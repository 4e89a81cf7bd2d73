// Cold start of Vell One without models: from the launch to the main window on screen, in this
// process (the composition with its disk work, offscreen), and from exec to the started app
// model in a process of its own (the window opens in the same turn of the event loop). Each
// start gets a fresh home, so the database, the settings and the data folder are made anew.
// Resident memory is reported once the application is idle.

#include "VellMac/Shell/AppDelegate.hpp"
#include "VellMac/Shell/AppScenes.hpp"
#include "VellMac/Shell/MainWindow.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"
#include "VellPlatform/Files/FileLocations.hpp"
#include "VellPlatform/testing/Appearance/FakeAppearance.hpp"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace vell;

std::filesystem::path freshHome() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vell-bench-XXXXXX").string();
    const std::filesystem::path home = mkdtemp(pattern.data());
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
    return home;
}

double residentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
}

QApplication& application() {
    static int argc = 1;
    static char name[] = "ShellStartBench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static auto* app = new QApplication(argc, argv);
    return *app;
}

void BM_LaunchToMainWindowShown(benchmark::State& state) {
    application();
    static QtMainExecutor main;
    platform::testing::FakeAppearance appearance;
    const platform::LinuxFileLocations locations;
    double resident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto home = freshHome();
        setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
        bool quit = false;
        state.ResumeTiming();

        auto delegate = std::make_unique<AppDelegate>(AppDelegate::Environment{
            .main = main,
            .settingsFile = home / "config" / "Vell One" / "settings.json",
            .locations = locations,
            .appearance = appearance,
            .log = nullptr,
            .showLaunchFailure = {},
            .quit = [&quit] { quit = true; },
        });
        delegate->applicationDidFinishLaunching(false);
        while (!(delegate->scenes().mainWindow() && delegate->scenes().mainWindow()->isVisible()) &&
               !quit) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }

        state.PauseTiming();
        if (quit) {
            state.SkipWithError("the launch failed");
            break;
        }
        QCoreApplication::processEvents();
        resident = residentMegabytes();
        delegate->requestQuit();
        while (!quit) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        delegate->applicationWillTerminate();
        delegate.reset();
        std::filesystem::remove_all(home);
        state.ResumeTiming();
    }
    state.counters["resident_MB_after_launch"] = resident;
}
BENCHMARK(BM_LaunchToMainWindowShown)->Unit(benchmark::kMillisecond)->Iterations(5);

bool eventLogHolds(const std::filesystem::path& log, std::string_view kind) {
    std::ifstream file(log);
    std::string line;
    while (std::getline(file, line)) {
        if (line.find(kind) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void BM_ProcessStartToAppModelStarted(benchmark::State& state) {
    double idleResident = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto home = freshHome();
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string_view text = *entry;
            const bool replaced = text.starts_with("HOME=") || text.starts_with("XDG_DATA_HOME=") ||
                                  text.starts_with("XDG_CONFIG_HOME=") ||
                                  text.starts_with("XDG_RUNTIME_DIR=") ||
                                  text.starts_with("QT_QPA_PLATFORM=");
            if (!replaced) {
                environment.emplace_back(text);
            }
        }
        environment.push_back("HOME=" + home.string());
        environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        environment.push_back("QT_QPA_PLATFORM=offscreen");
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        std::string program = VELL_ONE_PROGRAM;
        char* argv[] = {program.data(), nullptr};
        const auto log = home / "data" / "Vell One" / "Diagnostics" / "events.jsonl";
        pid_t pid = 0;
        state.ResumeTiming();

        if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv, envp.data()) != 0) {
            state.SkipWithError("vell-one did not start");
            break;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!eventLogHolds(log, "\"app_model_start\"") &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }

        state.PauseTiming();
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        long pages = 0, resident = 0;
        statm >> pages >> resident;
        idleResident =
            static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1e6;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
        std::filesystem::remove_all(home);
        state.ResumeTiming();
    }
    state.counters["resident_MB_idle"] = idleResident;
}
BENCHMARK(BM_ProcessStartToAppModelStarted)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

// Screen context at the start of a dictation: a window of 3,000 accessibles read end to end by
// the provider (window choice, walk, selection) within its 0.35 s budget. Over the fake tree
// every accessibility call waits a realistic latency (spinning, so the wait is exact); the real
// AT-SPI walk reads a generated GTK list window and runs only on a desktop with an accessibility
// bus (scripts/run-with-desktop build-bench/bench/ScreenContextBench).

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"
#include "VellPlatform/Windows/X11WindowList.hpp"
#include "VellPlatform/testing/Accessibility/FakeAccessibleTree.hpp"
#include "VellPlatform/testing/Windows/FakeWindowList.hpp"
#include "VellScreenContext/Provider/AppleScreenContextProvider.hpp"

#include <benchmark/benchmark.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace {

using namespace vell;

constexpr std::int32_t pid = 42;
constexpr std::uint32_t windowNumber = 7;
const ScreenRect windowFrame{0, 0, 1200, 900};

const std::vector<std::string> sampleTexts = {
    "Ana Korvane reviewed the VELL-42 ticket with the Berlin office.",
    "Quarterly numbers for ACME are in the shared folder.",
    "Ship the build to Jonas Weber after the QA pass on iOS 17.",
    "Notes: call Priya about the Korvane Studio contract.",
    "the meeting moved to Thursday and the budget review follows",
};

// A window of `count` accessibles, 1 in 3 holding a line of text, in rows of 30 per group.
void buildWindow(platform::testing::FakeAccessibleTree& tree, int count) {
    tree.applications[pid] = "app";
    tree.focusedWindows["app"] = "w";
    tree.windowLists["app"] = {"w"};
    tree.elements["w"].attributes.role = "AXWindow";
    tree.elements["w"].attributes.frame = windowFrame;
    std::string group = "w";
    for (int i = 1; i < count; ++i) {
        const std::string id = "e" + std::to_string(i);
        auto& element = tree.elements[id];
        element.attributes.frame = ScreenRect{10, 10.0 + (i % 800), 600, 20};
        if (i % 31 == 1) {
            element.attributes.role = "AXGroup";
            tree.elements["w"].children.push_back(id);
            group = id;
            continue;
        }
        element.attributes.role = i % 3 == 0 ? "AXStaticText" : "AXCell";
        if (i % 3 == 0) {
            element.attributes.value =
                sampleTexts[static_cast<std::size_t>(i) % sampleTexts.size()] + " #" +
                std::to_string(i);
        }
        tree.elements[group].children.push_back(id);
    }
}

void spin(std::chrono::nanoseconds duration) {
    const auto until = std::chrono::steady_clock::now() + duration;
    while (std::chrono::steady_clock::now() < until) {
    }
}

void fakeWindowEndToEnd(benchmark::State& state) {
    platform::testing::FakeAccessibleTree tree;
    buildWindow(tree, 3000);
    const auto latency = std::chrono::microseconds(state.range(0));
    tree.onQuery = [latency](const std::string&, const std::string&) { spin(latency); };
    platform::testing::FakeWindowList windows;
    windows.windows = {platform::WindowInfo{windowNumber, pid, 0, windowFrame}};
    SystemClock clock(SystemClock::Kind::monotonic);
    AppleScreenContextProvider provider(AccessibilityReadEnvironment{tree, windows, clock});
    const ScreenContextTarget target{pid, windowNumber, windowFrame, std::nullopt};
    ScreenContextResult result;
    for (auto _ : state) {
        result = blockingWait(provider.vocabulary(target, std::string("English")));
    }
    state.counters["visited"] = static_cast<double>(result.statistics.elementsVisited);
    state.counters["completed"] = result.statistics.stop == "completed" ? 1 : 0;
    state.counters["terms"] = static_cast<double>(result.terms.size());
    state.counters["capture_ms"] = result.timing.captureDuration * 1000;
    state.counters["selection_ms"] = result.timing.selectionDuration * 1000;
}
BENCHMARK(fakeWindowEndToEnd)->Arg(0)->Arg(20)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// A GTK list of generated rows, on the desktop this benchmark runs on.
void atspiGeneratedWindow(benchmark::State& state) {
    if (!getenv("DISPLAY")) {
        state.SkipWithError("no desktop: run it under scripts/run-with-desktop");
        return;
    }
    std::vector<std::string> arguments = {"dbus-send",
                                          "--session",
                                          "--print-reply",
                                          "--dest=org.a11y.Bus",
                                          "/org/a11y/bus",
                                          "org.freedesktop.DBus.Properties.Set",
                                          "string:org.a11y.Status",
                                          "string:IsEnabled",
                                          "variant:boolean:true"};
    std::vector<char*> argv;
    for (auto& a : arguments) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t helper = 0;
    posix_spawnp(&helper, argv[0], nullptr, nullptr, argv.data(), environ);
    waitpid(helper, nullptr, 0);

    std::vector<std::string> list = {"zenity",       "--list",        "--width=1200",
                                     "--height=900", "--column=Name", "--column=Ticket",
                                     "--column=Note"};
    for (int row = 0; row < static_cast<int>(state.range(0)); ++row) {
        list.push_back("Person " + std::to_string(row));
        list.push_back("VELL-" + std::to_string(row));
        list.push_back(sampleTexts[static_cast<std::size_t>(row) % sampleTexts.size()]);
    }
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        environment.emplace_back(*entry);
    }
    environment.emplace_back("GTK_MODULES=gail:atk-bridge");
    std::vector<char*> envp;
    for (auto& e : environment) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    std::vector<char*> listArgv;
    for (auto& a : list) {
        listArgv.push_back(a.data());
    }
    listArgv.push_back(nullptr);
    pid_t window = 0;
    if (posix_spawnp(&window, "zenity", nullptr, nullptr, listArgv.data(), envp.data()) != 0) {
        state.SkipWithError("zenity did not start");
        return;
    }
    platform::X11WindowList windows;
    platform::AtspiAccessibleTree tree;
    SystemClock clock(SystemClock::Kind::monotonic);
    std::optional<ScreenContextTarget> target;
    for (int attempt = 0; attempt < 400 && !target; ++attempt) {
        for (const auto& info : windows.onScreenWindows()) {
            if (info.processIdentifier == window && info.bounds) {
                target = ScreenContextTarget{window, info.windowID, *info.bounds, std::nullopt};
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Let the application publish its tree before measuring.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    AppleScreenContextProvider provider(AccessibilityReadEnvironment{tree, windows, clock});
    auto limits = AppleScreenContextProvider::limits();
    limits.deadline = 30; // measure the whole walk, not the budget
    limits.messagingTimeout = 1;
    AccessibilityScreenTextReading reading;
    for (auto _ : state) {
        reading = blockingWait(
            AccessibilityScreenTextReader::read(AccessibilityReadEnvironment{tree, windows, clock},
                                                window, target->windowID, target->frame, limits));
    }
    state.counters["visited"] = static_cast<double>(reading.statistics.elementsVisited);
    state.counters["observations"] = static_cast<double>(reading.observations.size());
    state.counters["walk_ms"] = reading.duration * 1000;
    state.counters["us_per_element"] =
        reading.statistics.elementsVisited > 0
            ? reading.duration * 1e6 / static_cast<double>(reading.statistics.elementsVisited)
            : 0;
    state.SetLabel(std::string("stop=") + std::string(rawValue(reading.statistics.stop)) +
                   (target ? "" : " no-target"));
    const auto budgeted = blockingWait(provider.vocabulary(target, std::string("English")));
    state.counters["budgeted_visited"] = static_cast<double>(budgeted.statistics.elementsVisited);
    state.counters["budgeted_capture_ms"] = budgeted.timing.captureDuration * 1000;
    state.counters["budgeted_selection_ms"] = budgeted.timing.selectionDuration * 1000;
    state.SetLabel(std::string("stop=") + std::string(rawValue(reading.statistics.stop)) +
                   " budgeted_stop=" + budgeted.statistics.stop);
    state.counters["budgeted_terms"] = static_cast<double>(budgeted.terms.size());
    kill(window, SIGTERM);
    waitpid(window, nullptr, 0);
}
BENCHMARK(atspiGeneratedWindow)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond);

} // namespace

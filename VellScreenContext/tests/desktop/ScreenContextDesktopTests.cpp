// Screen context on a real desktop: a GTK window holding known text on a private headless X11
// desktop with an accessibility bus (started by run-with-desktop), found in the window list and
// read over AT-SPI by the provider as a dictation would.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"
#include "VellPlatform/Windows/X11WindowList.hpp"
#include "VellScreenContext/Provider/AppleScreenContextProvider.hpp"

#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace vell {
namespace {

const std::string shownText = "Ana Korvane reviewed the VELL-42 ticket with the Berlin office.";

// Runs a program with arguments (no shell) and waits for it; true when it exited with 0.
bool run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (auto& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
        return false;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Switches the desktop's accessibility on or off, as a user does in the session's settings.
bool switchAccessibility(bool on) {
    return run({"dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                on ? "variant:boolean:true" : "variant:boolean:false"});
}

class ScreenContextDesktop : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(switchAccessibility(true)); }
};

// A GTK window with a label, started for the test and stopped by its own pid.
class LabelWindow {
public:
    LabelWindow() {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry; ++entry) {
            const std::string variable(*entry);
            if (variable.rfind("GTK_MODULES=", 0) != 0 && variable.rfind("NO_AT_BRIDGE=", 0) != 0) {
                environment.push_back(variable);
            }
        }
        environment.emplace_back("GTK_MODULES=gail:atk-bridge");
        std::vector<char*> envp;
        for (auto& variable : environment) {
            envp.push_back(variable.data());
        }
        envp.push_back(nullptr);
        std::string program = "zenity";
        std::string kind = "--info";
        std::string title = "--title=Review notes";
        std::string text = "--text=" + shownText;
        char* argv[] = {program.data(), kind.data(), title.data(), text.data(), nullptr};
        started_ = posix_spawnp(&pid_, "zenity", nullptr, nullptr, argv, envp.data()) == 0;
    }
    ~LabelWindow() {
        if (started_) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    bool started() const { return started_; }
    std::int32_t pid() const { return static_cast<std::int32_t>(pid_); }

private:
    pid_t pid_ = 0;
    bool started_ = false;
};

TEST_F(ScreenContextDesktop, ProviderReadsTheNamesShownInARealWindow) {
    LabelWindow window;
    ASSERT_TRUE(window.started());
    platform::X11WindowList windows;
    platform::AtspiAccessibleTree tree;
    SystemClock clock(SystemClock::Kind::monotonic);
    ASSERT_TRUE(tree.isEnabled());

    std::optional<ScreenContextTarget> target;
    ASSERT_TRUE(testing::eventually([&] {
        for (const auto& info : windows.onScreenWindows()) {
            if (info.processIdentifier == window.pid() && info.bounds && info.layer == 0) {
                target =
                    ScreenContextTarget{window.pid(), info.windowID, *info.bounds, std::nullopt};
                return true;
            }
        }
        return false;
    }));

    AppleScreenContextProvider provider(AccessibilityReadEnvironment{tree, windows, clock});
    // The window's accessible tree appears a moment after the window itself.
    std::vector<std::string> terms;
    ScreenContextResult result;
    ASSERT_TRUE(testing::eventually([&] {
        result = blockingWait(provider.vocabulary(target, std::string("English")));
        terms.clear();
        for (const auto& term : result.terms) {
            terms.push_back(term.canonical);
        }
        return std::find(terms.begin(), terms.end(), "VELL-42") != terms.end();
    })) << "last state "
        << static_cast<int>(result.state) << ", stop " << result.statistics.stop;
    EXPECT_EQ(result.state, ScreenContextState::ready);
    EXPECT_NE(std::find(terms.begin(), terms.end(), "Ana Korvane"), terms.end());
    EXPECT_NE(std::find(terms.begin(), terms.end(), "Berlin"), terms.end());
    EXPECT_EQ(std::find(terms.begin(), terms.end(), "ticket"), terms.end());
    EXPECT_GT(result.statistics.elementsWithText, 0);
    EXPECT_GT(result.timing.captureDuration, 0);
}

TEST_F(ScreenContextDesktop, AWindowThatIsGoneIsNoTarget) {
    platform::X11WindowList windows;
    platform::AtspiAccessibleTree tree;
    SystemClock clock(SystemClock::Kind::monotonic);
    AppleScreenContextProvider provider(AccessibilityReadEnvironment{tree, windows, clock});
    const ScreenContextTarget gone{999999, 0x7fffffff, ScreenRect{0, 0, 400, 300}, std::nullopt};
    const auto result = blockingWait(provider.vocabulary(gone, std::nullopt));
    EXPECT_EQ(result.state, ScreenContextState::targetUnavailable);
    EXPECT_TRUE(result.terms.empty());
}

TEST_F(ScreenContextDesktop, SwitchedOffAccessibilityIsNoPermission) {
    ASSERT_TRUE(switchAccessibility(false));
    platform::X11WindowList windows;
    platform::AtspiAccessibleTree tree;
    SystemClock clock(SystemClock::Kind::monotonic);
    AppleScreenContextProvider provider(AccessibilityReadEnvironment{tree, windows, clock});
    const auto result = blockingWait(provider.vocabulary(std::nullopt, std::nullopt));
    EXPECT_EQ(result.state, ScreenContextState::permissionUnavailable);
}

} // namespace
} // namespace vell

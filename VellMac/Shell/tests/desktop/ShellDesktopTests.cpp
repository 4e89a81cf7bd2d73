// The program on a private headless desktop (started by run-with-desktop): with a fresh home the
// first-run window appears; once onboarding is done its main window appears with the real pages
// and menus and is read over AT-SPI, its settings window shows the real panes, a second launch
// hands over to it and exits, and a quit asked for by the session leaves no process behind and
// records a clean end. The screen is saved as a picture to look at.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"

#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace vell {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::TemporaryFolder;

// One run of vell-one with its own home, data, settings and runtime folders.
class Program {
public:
    Program(const TemporaryFolder& home, std::vector<std::string> arguments) {
        std::vector<std::string> environment;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string text = *entry;
            for (const char* replaced : {"HOME=", "XDG_DATA_HOME=", "XDG_CONFIG_HOME=",
                                         "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM="}) {
                if (text.rfind(replaced, 0) == 0) {
                    goto skip;
                }
            }
            environment.push_back(text);
        skip:;
        }
        environment.push_back("HOME=" + home.path().string());
        environment.push_back("XDG_DATA_HOME=" + (home / "data").string());
        environment.push_back("XDG_CONFIG_HOME=" + (home / "config").string());
        environment.push_back("XDG_RUNTIME_DIR=" + (home / "run").string());
        environment.push_back("QT_QPA_PLATFORM=xcb");
        environment.push_back("QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1");

        const char* program = std::getenv("VELL_ONE_PROGRAM");
        arguments.insert(arguments.begin(), program != nullptr ? program : "vell-one");
        std::vector<char*> argv;
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (auto& entry : environment) {
            envp.push_back(entry.data());
        }
        envp.push_back(nullptr);
        started_ = posix_spawn(&pid_, argv[0], nullptr, nullptr, argv.data(), envp.data()) == 0;
    }
    ~Program() {
        if (started_ && !status_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }

    bool started() const { return started_; }
    pid_t pid() const { return pid_; }
    // The exit status once the process has ended within `limit`.
    std::optional<int> exitStatus(std::chrono::steady_clock::duration limit) {
        eventually(
            [&] {
                int status = 0;
                if (waitpid(pid_, &status, WNOHANG) == pid_) {
                    status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                }
                return status_.has_value();
            },
            limit);
        return status_;
    }

private:
    pid_t pid_ = 0;
    bool started_ = false;
    std::optional<int> status_;
};

// Visits the elements below the application's windows, breadth first, at most `budget`.
void visitElements(platform::AccessibleTree& tree, pid_t pid, std::size_t budget,
                   const std::function<void(const platform::AccessibleElement&,
                                            const platform::AccessibleElementAttributes&)>& visit) {
    const auto application = tree.application(pid);
    if (!application) {
        return;
    }
    const auto windows = tree.windows(*application);
    if (!windows) {
        return;
    }
    std::deque<platform::AccessibleElement> queue(windows->begin(), windows->end());
    std::size_t visited = 0;
    while (!queue.empty() && visited++ < budget) {
        const platform::AccessibleElement element = queue.front();
        queue.pop_front();
        const auto attributes = tree.attributes(element);
        if (!attributes) {
            continue;
        }
        visit(element, *attributes);
        for (const auto& child : attributes->children) {
            queue.push_back(child);
        }
        for (std::int64_t index = 0; index < attributes->unfetchedChildCount; ++index) {
            if (auto child = tree.child(element, index)) {
                queue.push_back(*child);
            }
        }
    }
}

// The accessible names below the application's windows.
std::vector<std::string> accessibleNames(platform::AccessibleTree& tree, pid_t pid,
                                         std::size_t budget) {
    std::vector<std::string> names;
    visitElements(tree, pid, budget, [&](const auto&, const auto& attributes) {
        if (attributes.title) {
            names.push_back(*attributes.title);
        }
    });
    return names;
}

std::optional<platform::AccessibleElement> elementNamed(platform::AccessibleTree& tree, pid_t pid,
                                                        const std::string& name) {
    std::optional<platform::AccessibleElement> found;
    visitElements(tree, pid, 400, [&](const auto& element, const auto& attributes) {
        if (!found && attributes.title == name) {
            found = element;
        }
    });
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string all;
    for (const auto& name : names) {
        all += "[" + name + "] ";
    }
    return all;
}

// The whole screen as a picture under the build folder.
void saveScreen(const std::string& name) {
    if (auto* screen = QGuiApplication::primaryScreen()) {
        std::filesystem::create_directories(VELL_SHELL_DESKTOP_SCREENSHOTS);
        screen->grabWindow(0).save(
            QString::fromStdString(std::string(VELL_SHELL_DESKTOP_SCREENSHOTS) + "/" + name));
    }
}

// Onboarding done, as a user who went through it once.
void completeOnboarding(const TemporaryFolder& home) {
    std::filesystem::create_directories(home / "config" / "Vell One");
    std::ofstream(home / "config" / "Vell One" / "settings.json")
        << R"({"values": {"completedOnboarding": {"bool": true}}})";
}

bool contains(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

TEST(ShellDesktopTest, theMainWindowAppearsASecondLaunchHandsOverAndQuitLeavesNothing) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display: run under run-with-desktop";
    }
    TemporaryFolder home;
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);

    completeOnboarding(home);

    Program first(home, {});
    ASSERT_TRUE(first.started());
    platform::AtspiAccessibleTree tree;
    tree.setMessagingTimeout(2);
    std::vector<std::string> names;
    ASSERT_TRUE(eventually(
        [&] {
            names = accessibleNames(tree, first.pid(), 400);
            return contains(names, "Vell One") && contains(names, "Launcher, Beta");
        },
        30s))
        << "the main window with its sidebar did not appear; read: " << joined(names);
    EXPECT_TRUE(contains(names, "Dictation"));
    EXPECT_TRUE(contains(names, "Settings"));
    EXPECT_TRUE(contains(names, "Support and Feedback"));
    // The Dictation page itself, not a placeholder: its history search and microphone choice.
    EXPECT_TRUE(eventually(
        [&] {
            names = accessibleNames(tree, first.pid(), 600);
            return contains(names, "Search transcripts") && contains(names, "Dictation microphone");
        },
        10s))
        << joined(names);
    saveScreen("main-window.png");

    // The settings window on its General pane, built by the settings panes.
    platform::AtspiAccessibility accessibility;
    const auto settingsButton = elementNamed(tree, first.pid(), "Settings");
    ASSERT_TRUE(settingsButton);
    accessibility.press(*settingsButton);
    EXPECT_TRUE(eventually(
        [&] {
            names = accessibleNames(tree, first.pid(), 800);
            return contains(names, "Appearance") && contains(names, "Theme");
        },
        15s))
        << joined(names);
    saveScreen("settings-window.png");

    Program second(home, {"vell://main"});
    ASSERT_TRUE(second.started());
    EXPECT_EQ(second.exitStatus(20s), 0) << "the second launch did not hand over and exit";
    EXPECT_EQ(kill(first.pid(), 0), 0) << "the first instance went away";

    Program reopen(home, {});
    EXPECT_EQ(reopen.exitStatus(20s), 0);

    // A link to the Diagnostics window opens it in the running instance.
    Program diagnostics(home, {"vell://diagnostics"});
    EXPECT_EQ(diagnostics.exitStatus(20s), 0);
    EXPECT_TRUE(eventually(
        [&] {
            names = accessibleNames(tree, first.pid(), 1200);
            return contains(names, "Diagnostics");
        },
        15s))
        << joined(names);
    saveScreen("diagnostics-window.png");

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.exitStatus(20s), 0) << "the quit did not finish";
    EXPECT_NE(kill(first.pid(), 0), 0);

    std::ifstream events(home / "data" / "Vell One" / "Diagnostics" / "events.jsonl");
    std::string line, last;
    while (std::getline(events, line)) {
        if (!line.empty()) {
            last = line;
        }
    }
    EXPECT_NE(last.find("\"clean_shutdown\""), std::string::npos) << last;
    EXPECT_FALSE(std::filesystem::exists(home / "data" / "Vell One" / "Diagnostics" /
                                         "active-session.json"));
}

TEST(ShellDesktopTest, aFirstLaunchShowsTheWelcomeWindow) {
    if (std::getenv("DISPLAY") == nullptr) {
        GTEST_SKIP() << "no display: run under run-with-desktop";
    }
    TemporaryFolder home;
    std::filesystem::create_directories(home / "run");
    std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);

    Program first(home, {});
    ASSERT_TRUE(first.started());
    platform::AtspiAccessibleTree tree;
    tree.setMessagingTimeout(2);
    std::vector<std::string> names;
    EXPECT_TRUE(eventually(
        [&] {
            names = accessibleNames(tree, first.pid(), 400);
            return contains(names, "Welcome") && contains(names, "Work at the speed of thought.");
        },
        30s))
        << joined(names);
    saveScreen("onboarding-window.png");
    EXPECT_FALSE(contains(names, "Launcher, Beta")) << "the main window came before onboarding";

    ASSERT_EQ(kill(first.pid(), SIGTERM), 0);
    EXPECT_EQ(first.exitStatus(20s), 0) << "the quit did not finish";
}

} // namespace
} // namespace vell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // Only for the screen's picture; the program under test is another process.
    std::unique_ptr<QGuiApplication> application;
    if (std::getenv("DISPLAY") != nullptr) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}

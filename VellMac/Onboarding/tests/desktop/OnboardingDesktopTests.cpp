// A first launch on a headless X11 desktop with an accessibility bus (started by
// run-with-desktop): the Welcome window runs as its own program over the setup's fakes, and this
// test walks it over AT-SPI like an assistive technology would, from the welcome page through
// the pretend download to the try-it step and "Open Vell One".

#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibleTree.hpp"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

namespace vell {
namespace {

using namespace std::chrono_literals;
using platform::AccessibleElement;
using vell::testing::eventually;

class WelcomeWindowProgram {
public:
    WelcomeWindowProgram() {
        auto environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        environment.insert("QT_ACCESSIBILITY", "1");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        process_.setProcessEnvironment(environment);
        process_.setProgram(qEnvironmentVariable("VELL_ONBOARDING_DEMO"));
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~WelcomeWindowProgram() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    bool started() const { return started_; }
    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }
    QProcess& process() { return process_; }

private:
    QProcess process_;
    bool started_ = false;
};

// Looks through the application's windows, depth first, for an element with the role and name.
class Walker {
public:
    explicit Walker(std::int32_t pid) : pid_(pid) { tree_.setMessagingTimeout(2); }

    std::optional<AccessibleElement> find(const std::string& role, const std::string& title) {
        const auto application = tree_.application(pid_);
        if (!application) {
            return std::nullopt;
        }
        const auto windows = tree_.windows(*application);
        if (!windows) {
            return std::nullopt;
        }
        for (const auto& window : *windows) {
            if (auto found = search(window, role, title, 0)) {
                return found;
            }
        }
        return std::nullopt;
    }

    bool enabled(const AccessibleElement& element) {
        return accessibility_.states(element).enabled.value_or(true);
    }
    bool press(const AccessibleElement& element) {
        return accessibility_.press(element) == platform::AccessibilityResult::success;
    }

    // Waits until the named element is there (and enabled, for a button), then presses it.
    bool pressWhenReady(const std::string& title) {
        std::optional<AccessibleElement> button;
        const bool ready = eventually(
            [&] {
                button = find("AXButton", title);
                return button && enabled(*button);
            },
            30s);
        return ready && press(*button);
    }
    bool appears(const std::string& role, const std::string& title) {
        return eventually([&] { return find(role, title).has_value(); }, 30s);
    }

private:
    std::optional<AccessibleElement> search(const AccessibleElement& element,
                                            const std::string& role, const std::string& title,
                                            int depth) {
        const auto attributes = tree_.attributes(element);
        if (!attributes) {
            return std::nullopt;
        }
        if (attributes->title == title && (role.empty() || attributes->role == role)) {
            return element;
        }
        if (depth > 24) {
            return std::nullopt;
        }
        for (const auto& child : attributes->children) {
            if (auto found = search(child, role, title, depth + 1)) {
                return found;
            }
        }
        for (std::int64_t i = 0; i < attributes->unfetchedChildCount; ++i) {
            if (const auto child = tree_.child(element, i)) {
                if (auto found = search(*child, role, title, depth + 1)) {
                    return found;
                }
            }
        }
        return std::nullopt;
    }

    std::int32_t pid_;
    platform::AtspiAccessibleTree tree_;
    platform::AtspiAccessibility accessibility_{2000};
};

TEST(OnboardingDesktopTest, aFirstLaunchReachesTheTryItStepAndFinishes) {
    WelcomeWindowProgram program;
    ASSERT_TRUE(program.started());
    Walker walker(program.pid());

    ASSERT_TRUE(walker.appears("", "Step 1 of 4"));
    ASSERT_TRUE(walker.pressWhenReady("Get started"));
    ASSERT_TRUE(walker.appears("", "Step 2 of 4"));
    ASSERT_TRUE(walker.pressWhenReady("Download & continue"));
    ASSERT_TRUE(walker.appears("", "Step 3 of 4"));
    ASSERT_TRUE(walker.pressWhenReady("Continue"));
    ASSERT_TRUE(walker.appears("", "Step 4 of 4"));

    // The try-it step: the pretend download finishes and the strip tells the user how to talk.
    ASSERT_TRUE(walker.appears("", "Your model is ready"));
    ASSERT_TRUE(walker.appears("", "Hold Fn/Globe and talk."));
    ASSERT_TRUE(walker.pressWhenReady("Open Vell One"));

    ASSERT_TRUE(program.process().waitForFinished(30000));
    EXPECT_EQ(program.process().exitCode(), 0);
    EXPECT_TRUE(program.process().readAllStandardOutput().contains("completed"));
}

} // namespace
} // namespace vell

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        return 77; // no desktop to run on
    }
    return RUN_ALL_TESTS();
}

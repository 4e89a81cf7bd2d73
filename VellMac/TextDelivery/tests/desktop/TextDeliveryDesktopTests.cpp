// Delivers text into real applications on a headless X11 desktop with an accessibility bus
// (started by run-with-desktop): a GTK entry and a Qt line edit, by each road, read back over
// AT-SPI, with the user's clipboard given back afterwards.

#include "VellMac/TextDelivery/DesktopTextInsertionEnvironment.hpp"
#include "VellMac/TextDelivery/TextDestinationResolver.hpp"

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellPlatform/Accessibility/AtspiAccessibility.hpp"
#include "VellPlatform/Clipboard/QtClipboard.hpp"
#include "VellPlatform/Input/X11KeyboardInput.hpp"
#include "VellPlatform/Windows/X11FrontmostApplication.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "VellMac/TextDelivery/tests/desktop/WindowFocus.hpp"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <memory>

namespace vell {
namespace {

using namespace std::chrono_literals;
using vell::testing::eventually;

const std::string dictated = "Grüße 😀 日本語";

// One target application, started for one test and stopped by its own pid.
class TargetApplication {
public:
    enum class Kind { gtk, qt };

    explicit TargetApplication(Kind kind) {
        auto environment = QProcessEnvironment::systemEnvironment();
        if (kind == Kind::gtk) {
            environment.insert("GTK_MODULES", "gail:atk-bridge");
            environment.remove("NO_AT_BRIDGE");
            process_.setProgram("zenity");
            process_.setArguments({"--entry", "--title=target"});
        } else {
            environment.insert("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
            environment.insert("QT_QPA_PLATFORM", "xcb");
            process_.setProgram(qEnvironmentVariable("VELL_TEXT_TARGET"));
        }
        process_.setProcessEnvironment(environment);
        process_.start();
        started_ = process_.waitForStarted(10000);
    }
    ~TargetApplication() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    bool started() const { return started_; }
    std::int32_t pid() const { return static_cast<std::int32_t>(process_.processId()); }

private:
    QProcess process_;
    bool started_ = false;
};

// The menu road is left out: a target that reads the clipboard while it handles the press (Qt)
// asks this process for the staged text while this process waits for the press to return, so
// both wait until the bus times out. It is exercised over fakes instead.
enum class Road { accessibility, paste, menu, typing };

struct Case {
    TargetApplication::Kind target;
    Road road;
    TextInsertionResult outcome;
    TextDeliveryClipboardDisposition clipboard;
    std::string route;
};

std::string name(const ::testing::TestParamInfo<Case>& info) {
    static const char* roads[] = {"accessibility", "paste", "menu", "typing"};
    return std::string(info.param.target == TargetApplication::Kind::gtk ? "gtk_" : "qt_") +
           roads[static_cast<int>(info.param.road)];
}

class TextDeliveryDesktop : public ::testing::TestWithParam<Case> {};

TEST_P(TextDeliveryDesktop, TextArrivesWholeAndTheClipboardComesBack) {
    if (!qGuiApp) {
        GTEST_SKIP() << "no display: run under run-with-desktop";
    }
    const Case& c = GetParam();

    platform::AtspiAccessibility accessibility;
    platform::X11KeyboardInput keyboard;
    platform::QtClipboard clipboard;
    platform::X11FrontmostApplication windows;
    SystemClock clock(SystemClock::Kind::continuous);
    ASSERT_TRUE(accessibility.isTrusted());

    TargetApplication target(c.target);
    ASSERT_TRUE(target.started());
    std::optional<platform::AccessibleElement> field;
    ASSERT_TRUE(eventually(
        [&] {
            QCoreApplication::processEvents();
            focusWindowOf(target.pid());
            field = accessibility.focusedElement(target.pid());
            const auto front = windows.current();
            return field && accessibility.states(*field).editable && front &&
                   front->processIdentifier == target.pid();
        },
        20s));

    QGuiApplication::clipboard()->setText("theirs");
    QCoreApplication::processEvents();

    auto environment = desktopTextInsertionEnvironment(
        {accessibility, keyboard, clipboard, windows, clock, static_cast<std::int32_t>(getpid())});
    const auto notSent = [](std::int32_t, const TextDispatchValidation&) {
        return TextDispatchOutcome::notDispatched;
    };
    if (c.road != Road::accessibility) {
        // Not set directly: the field is taken for one whose text can only be pasted or typed.
        environment.resolveDestination = [resolve =
                                              environment.resolveDestination](std::int32_t pid) {
            auto snapshot = resolve(pid);
            if (snapshot.classification == TextDeliveryTargetClassification::editable) {
                snapshot.classification = TextDeliveryTargetClassification::unknown;
            }
            return snapshot;
        };
    }
    if (c.road == Road::menu || c.road == Road::typing) {
        environment.dispatchPasteShortcut = notSent;
    }
    if (c.road == Road::typing) {
        environment.dispatchPasteMenuAction = notSent;
    }
    TextInserter inserter(environment);
    ManualExecutor executor;
    auto target_ = inserter.captureTarget();
    ASSERT_TRUE(target_.has_value());
    auto handle = spawn(executor, inserter.deliver(dictated, true, target_, [] {}));
    ASSERT_TRUE(eventually(
        [&] {
            QCoreApplication::processEvents();
            executor.runUntilIdle();
            return handle.isDone();
        },
        30s));
    const TextDeliveryResult result = handle.result();
    EXPECT_EQ(result.outcome, c.outcome) << inserter.trace().diagnosticValue();
    EXPECT_EQ(result.clipboard, c.clipboard);
    EXPECT_EQ(inserter.trace().route, c.route);

    // The target shows exactly the text, with the space that follows it.
    std::optional<std::string> value;
    EXPECT_TRUE(eventually(
        [&] {
            QCoreApplication::processEvents();
            value = accessibility.value(*field);
            return value == dictated + " ";
        },
        5s))
        << value.value_or("(unreadable)");
    QCoreApplication::processEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "theirs");
}

using Kind = TargetApplication::Kind;
using Outcome = TextInsertionResult;
using Clip = TextDeliveryClipboardDisposition;

INSTANTIATE_TEST_SUITE_P(
    Roads, TextDeliveryDesktop,
    ::testing::Values(
        Case{Kind::gtk, Road::accessibility, Outcome::inserted, Clip::untouched, "direct"},
        Case{Kind::gtk, Road::paste, Outcome::inserted, Clip::restored, "shortcut"},
        Case{Kind::gtk, Road::typing, Outcome::typingDispatched, Clip::restored, "unicode"},
        Case{Kind::qt, Road::accessibility, Outcome::inserted, Clip::untouched, "direct"},
        Case{Kind::qt, Road::paste, Outcome::inserted, Clip::restored, "shortcut"},
        Case{Kind::qt, Road::typing, Outcome::typingDispatched, Clip::restored, "unicode"}),
    name);

} // namespace
} // namespace vell

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<QGuiApplication> application;
    if (qEnvironmentVariableIsSet("DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "xcb");
        application = std::make_unique<QGuiApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}

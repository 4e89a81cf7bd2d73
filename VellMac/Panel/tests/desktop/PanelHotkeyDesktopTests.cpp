// On a private X11 desktop (scripts/run-with-desktop): global keys armed through the real X11
// backend, pressed with XTest as a user would, reach the manager's callbacks, and the floating
// panel then appears in the display's window list.

#include <gtest/gtest.h>

#include "VellCore/Records/AudioMeterState.hpp"
#include "VellMac/Hotkeys/HotkeyManager.hpp"
#include "VellMac/Panel/FloatingPanel.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/Settings/InMemorySettingsStore.hpp"
#include "VellMac/UI/QtMainExecutor.hpp"
#include "VellPlatform/FloatingWindows/X11FloatingWindows.hpp"
#include "VellPlatform/GlobalHotkeys/X11GlobalHotkeys.hpp"

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>

namespace vell {
namespace {

QApplication& application() {
    static int argc = 1;
    static char name[] = "VellPanelDesktopTests";
    static char* argv[] = {name, nullptr};
    static auto* app = new QApplication(argc, argv);
    return *app;
}

// Runs the event loop until `condition` holds; false after ten seconds.
bool eventually(const std::function<bool()>& condition) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > 10000) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using DisplayHandle = std::unique_ptr<Display, DisplayCloser>;

// A user at the keyboard: presses go through the X test extension like real keys.
class Keyboard {
public:
    Keyboard() : display_(XOpenDisplay(nullptr)) {}
    void press(std::initializer_list<KeySym> keys) {
        for (KeySym key : keys) {
            XTestFakeKeyEvent(display_.get(), XKeysymToKeycode(display_.get(), key), True, 0);
        }
        XSync(display_.get(), False);
    }
    void release(std::initializer_list<KeySym> keys) {
        for (KeySym key : keys) {
            XTestFakeKeyEvent(display_.get(), XKeysymToKeycode(display_.get(), key), False, 0);
        }
        XSync(display_.get(), False);
    }
    // Whether a viewable top-level window of that title is on the display.
    bool showsWindow(const std::string& title) {
        Display* display = display_.get();
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        bool found = false;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) {
            return false;
        }
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            char* name = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable && XFetchName(display, children[i], &name) &&
                name) {
                found = title == name;
            }
            if (name) {
                XFree(name);
            }
        }
        if (children) {
            XFree(children);
        }
        return found;
    }
    Display* display() { return display_.get(); }

private:
    DisplayHandle display_;
};

DictationShortcutBinding key(std::uint32_t code, ActivationModifiers modifiers) {
    return DictationShortcutBinding::keyboard({code, modifiers, "K"});
}

struct DesktopFixture : ::testing::Test {
    void SetUp() override {
        if (!std::getenv("DISPLAY")) {
            GTEST_SKIP() << "no X11 display";
        }
        application();
        main = std::make_unique<QtMainExecutor>();
        settings.pushToTalkShortcut = DictationShortcutBinding::disabled();
        settings.recordingShortcut =
            key(15, {ActivationModifiers::control, ActivationModifiers::option}); // ⌃⌥R
        settings.meetingShortcut = DictationShortcutBinding::disabled();
        settings.commandShortcut = DictationShortcutBinding::disabled();
    }
    void TearDown() override {
        if (manager) {
            manager->stop();
        }
    }
    std::shared_ptr<HotkeyManager> makeManager(HotkeyManager::Callbacks callbacks) {
        manager =
            HotkeyManager::make({settings, hotkeys, *main, nullptr, nullptr}, std::move(callbacks));
        return manager;
    }

    InMemorySettingsStore store;
    AppSettings settings{store};
    platform::X11GlobalHotkeys hotkeys;
    std::unique_ptr<QtMainExecutor> main;
    std::shared_ptr<HotkeyManager> manager;
    Keyboard user;
    // What the callbacks saw; they outlive the manager's last status.
    std::vector<HotkeyListenerStatus> statuses;
    std::vector<std::string> calls;
    int toggles = 0;
};

TEST_F(DesktopFixture, AHotKeyPressedOnTheDesktopOpensTheFloatingPanel) {
    ASSERT_EQ(hotkeys.support(), platform::HotkeySessionSupport::available);
    ChangeAnnouncement owner;
    PublishedProperty<DictationPhase> phase{owner, DictationPhase::idle()};
    PublishedProperty<FunctionDictationGesture::Mode> mode{owner,
                                                           FunctionDictationGesture::Mode::idle};
    PublishedProperty<bool> noteOwnsUI{owner, false};
    PublishedProperty<std::optional<DictationStatusNotice>> notice{owner, std::nullopt};
    PublishedProperty<MeetingCapturePhase> meetingPhase{owner, MeetingCapturePhase::idle()};
    PublishedProperty<std::optional<ArtifactID>> pillNote{owner, std::nullopt};
    PublishedProperty<std::string> lastTranscript{owner, std::string()};
    AudioMeterState meter(0.4f);
    platform::X11FloatingWindows floating;

    HotkeyManager::Callbacks callbacks;
    callbacks.onToggle = [&] {
        ++toggles;
        phase = DictationPhase::recording();
    };
    callbacks.onStatusChanged = [&](const HotkeyListenerStatus& s) { statuses.push_back(s); };
    makeManager(std::move(callbacks));
    HUDViewModel view{phase,
                      lastTranscript,
                      settings.showHUD,
                      meter,
                      nullptr,
                      nullptr,
                      {},
                      {},
                      {},
                      {},
                      {},
                      {},
                      {},
                      {},
                      {}};
    auto controller = HUDPanelController::make(
        HUDPanelModel{phase,
                      mode,
                      noteOwnsUI,
                      notice,
                      meetingPhase,
                      pillNote,
                      settings.showHUD,
                      nullptr,
                      {},
                      {},
                      {}},
        makeDesktopPanelEnvironment(*main, hotkeys, [] { return false; }, {}),
        makeFloatingPanelFactory(view, {}, &floating));

    manager->start();
    ASSERT_FALSE(statuses.empty());
    ASSERT_TRUE(statuses.back().isReady()) << statuses.back().displayName();
    EXPECT_FALSE(user.showsWindow("Vell One dictation"));

    user.press({XK_Control_L, XK_Alt_L, XK_r});
    user.release({XK_r, XK_Alt_L, XK_Control_L});
    ASSERT_TRUE(eventually([&] { return toggles == 1; }));
    ASSERT_TRUE(eventually([&] { return user.showsWindow("Vell One dictation"); }));
    // The content comes in a turn after the window.
    EXPECT_TRUE(eventually([&] { return controller->presentation().isVisible.get(); }));

    // The capsule goes away again when the dictation ends.
    phase = DictationPhase::idle();
    EXPECT_TRUE(eventually([&] { return !user.showsWindow("Vell One dictation"); }));
}

TEST_F(DesktopFixture, ACombinationAnotherClientHoldsReadsAsReserved) {
    // Another application holds ⌃⌥M first.
    Display* other = user.display();
    const KeyCode m = XKeysymToKeycode(other, XK_m);
    XGrabKey(other, m, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
             GrabModeAsync);
    XSync(other, False);
    settings.meetingShortcut = key(46, {ActivationModifiers::control, ActivationModifiers::option});
    HotkeyManager::Callbacks callbacks;
    callbacks.onStatusChanged = [&](const HotkeyListenerStatus& s) { statuses.push_back(s); };
    makeManager(std::move(callbacks));
    manager->start();
    EXPECT_EQ(statuses.back(),
              HotkeyListenerStatus::failed(std::string(HotkeyManager::reservedMessage)));
    const auto configuration = manager->registryConfiguration();
    ASSERT_TRUE(configuration);
    EXPECT_TRUE(configuration->recordingRegistered);
    EXPECT_FALSE(configuration->meetingRegistered);
    XUngrabKey(other, m, ControlMask | Mod1Mask, DefaultRootWindow(other));
    XSync(other, False);
}

TEST_F(DesktopFixture, TheActivationKeyIsHeardWhereverTheFocusIsAndCapsLockChangesNothing) {
    settings.recordingShortcut = DictationShortcutBinding::function();
    HotkeyManager::Callbacks callbacks;
    callbacks.onPress = [&] { calls.push_back("press"); };
    callbacks.onRelease = [&] { calls.push_back("release"); };
    makeManager(std::move(callbacks));
    manager->start();
    ASSERT_EQ(manager->activationKeyName(), "Right Ctrl");
    user.press({XK_Control_R});
    ASSERT_TRUE(eventually([&] { return calls.size() == 1; }));
    user.release({XK_Control_R});
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"press", "release"}));

    // A grabbed shortcut still matches with Caps Lock on.
    settings.recordingShortcut =
        key(15, {ActivationModifiers::control, ActivationModifiers::option});
    manager->stop();
    HotkeyManager::Callbacks toggling;
    toggling.onToggle = [&] { ++toggles; };
    makeManager(std::move(toggling));
    manager->start();
    user.press({XK_Caps_Lock});
    user.release({XK_Caps_Lock});
    user.press({XK_Control_L, XK_Alt_L, XK_r});
    user.release({XK_r, XK_Alt_L, XK_Control_L});
    user.press({XK_Caps_Lock});
    user.release({XK_Caps_Lock});
    EXPECT_TRUE(eventually([&] { return toggles == 1; }));
}

// A focused window of another application that counts the Escape presses it receives.
class FocusedWindow {
public:
    explicit FocusedWindow(Display* display) : display_(display) {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 100, 100, 0, 0, 0);
        XSelectInput(display, window_, KeyPressMask | StructureNotifyMask);
        XMapWindow(display, window_);
        XSync(display, False);
    }
    ~FocusedWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    void focus() {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XSync(display_, False);
    }
    int escapesReceived() {
        XEvent event;
        while (XCheckWindowEvent(display_, window_, KeyPressMask, &event)) {
            if (XLookupKeysym(&event.xkey, 0) == XK_Escape) {
                ++escapes_;
            }
        }
        return escapes_;
    }

private:
    Display* display_;
    Window window_;
    int escapes_ = 0;
};

TEST_F(DesktopFixture, EscapeReachesTheFocusedApplicationUnlessItCancelsARecording) {
    bool recording = false;
    HotkeyManager::Callbacks callbacks;
    callbacks.onCancel = [&] {
        calls.push_back(recording ? "cancelled" : "not recording");
        return recording;
    };
    makeManager(std::move(callbacks));
    manager->start();
    ASSERT_TRUE(manager->watchesDictationControlKeys());
    FocusedWindow other(user.display());
    other.focus();

    user.press({XK_Escape});
    user.release({XK_Escape});
    ASSERT_TRUE(eventually([&] { return other.escapesReceived() == 1; }));
    EXPECT_EQ(calls, (std::vector<std::string>{"not recording"}));

    recording = true;
    user.press({XK_Escape});
    user.release({XK_Escape});
    ASSERT_TRUE(eventually([&] { return calls.size() == 2; }));
    EXPECT_EQ(calls.back(), "cancelled");
    EXPECT_EQ(other.escapesReceived(), 1);
    // Typing goes on as before, and the kept press never arrived.
    recording = false;
    user.press({XK_Escape});
    user.release({XK_Escape});
    ASSERT_TRUE(eventually([&] { return other.escapesReceived() == 2; }));
    EXPECT_EQ(calls.size(), 3u);
}

} // namespace
} // namespace vell

#pragma once

// The floating panel's window and its content window. `FloatingPanel` is a frameless tool
// window that stays above every application on every desktop, is shown without activating the
// application, lets the mouse through while it ignores mouse events, and takes key status (and
// the launcher's keys) only while it accepts command keys. `HUDContentWindow` hosts the panel's
// view in its 640 by 420 canvas pinned to its bottom centre and sizes the window to the
// measured content: growing at once, shrinking 0.3 s later while the panel is in use. Main
// thread.

#include "VellMac/Panel/HUDPanelController.hpp"
#include "VellMac/Panel/HUDPanelWindow.hpp"
#include "VellMac/Panel/HUDView.hpp"

#include <QWidget>

class QTimer;

namespace vell {

namespace platform {
class FloatingWindows;
class GlobalHotkeys;
} // namespace platform

class HUDContentWindow final : public QWidget {
public:
    // Takes the view into its canvas. The window's mouse state is read and switched through
    // the two functions.
    HUDContentWindow(HUDView* rootView, std::function<bool()> windowIgnoresMouse,
                     std::function<void(bool)> setWindowIgnoresMouse, QWidget* parent);

    // Fits the window to a measured content size (ignored when either side is not positive
    // or the view is in no window).
    void fit(HUDSize contentSize, bool reduceMotion);
    HUDSize requestedSize() const { return requestedSize_; }
    bool hasPendingShrink() const;
    HUDView* view() const { return view_; }

    // Told true when the pointer enters, false when it leaves.
    std::function<void(bool)> pointerInsideChanged;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void placeCanvas();
    void resizeWindow(HUDSize size);

    HUDView* view_;
    std::function<bool()> windowIgnoresMouse_;
    std::function<void(bool)> setWindowIgnoresMouse_;
    QTimer* shrink_;
    HUDSize requestedSize_{1, 1};
};

class FloatingPanel final : public QWidget, public HUDPanelWindow {
public:
    // `floating` may be null (no window manager hints, every desktop counts as in view).
    FloatingPanel(HUDViewModel model, HUDPresentation& presentation,
                  const design::DesignEnvironment& environment,
                  platform::FloatingWindows* floating);

    HUDContentWindow* contentWindow() const { return content_; }
    HUDView* view() const { return content_->view(); }
    bool ignoresMouseEvents() const { return ignoresMouse_; }

    bool isOnActiveDesktop() override;
    void orderFront() override;
    void orderOut() override;
    HUDRect frame() override;
    void setFrame(const HUDRect& frame) override;
    void setTitle(const std::string& title) override;
    void setAcceptsCommandKeys(bool accepts) override;
    bool acceptsCommandKeys() override { return accepts_; }
    bool isKeyWindow() override;
    void makeKey() override;
    void resignKey() override;
    void setIgnoresMouseEvents(bool ignores) override;
    void setLauncherKeyCallbacks(LauncherKeyCallbacks callbacks) override {
        keys_ = std::move(callbacks);
    }
    void setContentActions(std::function<void(HUDSize, bool)> sizeChanged,
                           std::function<void(bool)> pointerInsideChanged) override;
    void fitContent(HUDSize size, bool reduceMotion) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool routeKey(QKeyEvent* event);

    platform::FloatingWindows* floating_;
    HUDContentWindow* content_;
    LauncherKeyCallbacks keys_;
    bool accepts_ = false;
    bool ignoresMouse_ = true;
};

// The panel controller's environment on this desktop: animations complete on Qt timers, the
// pointer and screens are Qt's, Escape is watched through `hotkeys`.
HUDPanelEnvironment
makeDesktopPanelEnvironment(MainExecutor& main, platform::GlobalHotkeys& hotkeys,
                            std::function<bool()> reduceMotion,
                            std::function<void(std::string_view, std::string_view)> recordEvent);

// The factory the panel controller builds every panel with.
HUDPanelController::PanelFactory
makeFloatingPanelFactory(HUDViewModel model, const design::DesignEnvironment& environment,
                         platform::FloatingWindows* floating);

} // namespace vell

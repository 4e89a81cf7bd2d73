#pragma once

// The one floating panel as its controller drives it: a frameless window above every other,
// on every desktop, that never activates the application and takes key status only for the
// launcher. Coordinates are the desktop's, in points, origin top left. Main thread.

#include "VellMac/Panel/LauncherHosting.hpp"

#include <functional>
#include <string>

namespace vell {

struct HUDRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    bool contains(double px, double py) const {
        return px >= x && px < x + width && py >= y && py < y + height;
    }
    friend bool operator==(const HUDRect&, const HUDRect&) = default;
};

struct HUDSize {
    double width = 0;
    double height = 0;
    friend bool operator==(const HUDSize&, const HUDSize&) = default;
};

class HUDPanelWindow {
public:
    virtual ~HUDPanelWindow() = default;

    // Whether the window manager shows it on the desktop in view.
    virtual bool isOnActiveDesktop() = 0;
    // Shows it in front of every window without activating the application.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual HUDRect frame() = 0;
    virtual void setFrame(const HUDRect& frame) = 0;
    virtual void setTitle(const std::string& title) = 0;
    // The panel may become key, and takes the launcher's keys, only while this is on.
    virtual void setAcceptsCommandKeys(bool accepts) = 0;
    virtual bool acceptsCommandKeys() = 0;
    virtual bool isKeyWindow() = 0;
    virtual void makeKey() = 0;
    virtual void resignKey() = 0;
    virtual void setIgnoresMouseEvents(bool ignores) = 0;
    virtual void setLauncherKeyCallbacks(LauncherKeyCallbacks callbacks) = 0;
    // The content's measured size reaches `sizeChanged` (with the reduce-motion flag); the
    // pointer entering and leaving reaches `pointerInsideChanged`.
    virtual void setContentActions(std::function<void(HUDSize, bool)> sizeChanged,
                                   std::function<void(bool)> pointerInsideChanged) = 0;
    // Sizes the window to the content (the content window's fitting).
    virtual void fitContent(HUDSize size, bool reduceMotion) = 0;
};

} // namespace vell

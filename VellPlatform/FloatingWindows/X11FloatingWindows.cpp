#include "VellPlatform/FloatingWindows/X11FloatingWindows.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>

namespace vell::platform {

namespace {

constexpr unsigned long allDesktops = 0xFFFFFFFF;
constexpr long addState = 1;

std::optional<unsigned long> cardinal(Display* display, Window window, const char* name) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return std::nullopt;
    }
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::optional<unsigned long> value;
    if (XGetWindowProperty(display, window, property, 0, 1, False, XA_CARDINAL, &type, &format,
                           &count, &after, &data) == Success &&
        data && count == 1 && format == 32) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) {
        XFree(data);
    }
    return value;
}

void sendToRoot(Display* display, Window window, Atom type, long a, long b, long c) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = type;
    event.xclient.format = 32;
    event.xclient.data.l[0] = a;
    event.xclient.data.l[1] = b;
    event.xclient.data.l[2] = c;
    event.xclient.data.l[3] = 1; // from an application
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

} // namespace

X11FloatingWindows::X11FloatingWindows(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {}

X11FloatingWindows::~X11FloatingWindows() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

void X11FloatingWindows::makeFloating(std::uint64_t windowID) {
    auto* display = static_cast<Display*>(display_);
    if (!display || windowID == 0) {
        return;
    }
    const auto window = static_cast<Window>(windowID);
    const Atom state = XInternAtom(display, "_NET_WM_STATE", False);
    const Atom desktop = XInternAtom(display, "_NET_WM_DESKTOP", False);
    const Atom states[] = {
        XInternAtom(display, "_NET_WM_STATE_ABOVE", False),
        XInternAtom(display, "_NET_WM_STATE_STICKY", False),
        XInternAtom(display, "_NET_WM_STATE_SKIP_TASKBAR", False),
        XInternAtom(display, "_NET_WM_STATE_SKIP_PAGER", False),
    };
    XChangeProperty(display, window, state, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(states), 4);
    const unsigned long every = allDesktops;
    XChangeProperty(display, window, desktop, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&every), 1);
    sendToRoot(display, window, state, addState, long(states[0]), long(states[1]));
    sendToRoot(display, window, state, addState, long(states[2]), long(states[3]));
    sendToRoot(display, window, desktop, long(allDesktops), 0, 0);
    XFlush(display);
}

bool X11FloatingWindows::isOnCurrentDesktop(std::uint64_t windowID) {
    auto* display = static_cast<Display*>(display_);
    if (!display || windowID == 0) {
        return true;
    }
    const auto onDesktop = cardinal(display, static_cast<Window>(windowID), "_NET_WM_DESKTOP");
    const auto current = cardinal(display, DefaultRootWindow(display), "_NET_CURRENT_DESKTOP");
    if (!onDesktop || !current || *onDesktop == allDesktops) {
        return true;
    }
    return *onDesktop == *current;
}

} // namespace vell::platform

#pragma once

// Window properties of an X11 session read the way the window backends need them. Internal to
// the backends.

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <optional>
#include <utility>

namespace vell::platform::x11 {

inline std::optional<unsigned long> cardinalProperty(Display* display, Window window,
                                                     const char* name, Atom type) {
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return std::nullopt;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    const int status = XGetWindowProperty(display, window, property, 0, 1, False, type, &actualType,
                                          &format, &count, &after, &data);
    std::optional<unsigned long> value;
    if (status == Success && data && count == 1 && format == 32) {
        value = *reinterpret_cast<unsigned long*>(data);
    }
    if (data) {
        XFree(data);
    }
    return value;
}

// Climbs from `window` to the first window that names its process.
inline std::optional<std::pair<Window, unsigned long>> owningWindow(Display* display,
                                                                    Window window) {
    for (int depth = 0; depth < 32 && window != None; ++depth) {
        if (const auto pid = cardinalProperty(display, window, "_NET_WM_PID", XA_CARDINAL)) {
            return std::pair(window, *pid);
        }
        Window root = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count)) {
            return std::nullopt;
        }
        if (children) {
            XFree(children);
        }
        if (parent == root) {
            return std::nullopt;
        }
        window = parent;
    }
    return std::nullopt;
}

} // namespace vell::platform::x11

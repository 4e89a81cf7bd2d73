#include "VellPlatform/Windows/X11FrontmostApplication.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace vell::platform {

namespace {

std::optional<unsigned long> cardinalProperty(Display* display, Window window, const char* name,
                                              Atom type) {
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
std::optional<std::pair<Window, unsigned long>> owningWindow(Display* display, Window window) {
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

} // namespace

X11FrontmostApplication::X11FrontmostApplication(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {}

X11FrontmostApplication::~X11FrontmostApplication() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

std::optional<ActiveApplication> X11FrontmostApplication::current() {
    auto* display = static_cast<Display*>(display_);
    if (!display) {
        return std::nullopt;
    }
    const Window root = DefaultRootWindow(display);
    Window window = None;
    if (const auto active = cardinalProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW)) {
        window = static_cast<Window>(*active);
    }
    if (window == None) {
        int revert = 0;
        XGetInputFocus(display, &window, &revert);
        if (window == PointerRoot) {
            window = None;
        }
    }
    const auto owner = window != None ? owningWindow(display, window) : std::nullopt;
    if (!owner) {
        return std::nullopt;
    }
    ActiveApplication application;
    application.processIdentifier = static_cast<std::int32_t>(owner->second);
    XClassHint hint{};
    if (XGetClassHint(display, owner->first, &hint)) {
        if (hint.res_class) {
            application.applicationID = std::string(hint.res_class);
        }
        XFree(hint.res_name);
        XFree(hint.res_class);
    }
    return application;
}

} // namespace vell::platform

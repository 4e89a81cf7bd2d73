#include "VellPlatform/Windows/X11FrontmostApplication.hpp"

#include "VellPlatform/Windows/X11Properties.hpp"

#include <X11/Xutil.h>

namespace vell::platform {

using x11::cardinalProperty;
using x11::owningWindow;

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

#include "VellPlatform/Windows/X11WindowList.hpp"

#include "VellPlatform/Windows/X11Properties.hpp"

#include <algorithm>
#include <string>

namespace vell::platform {

namespace {

// Levels of the windows that are not ordinary application windows; only level 0 is one.
constexpr std::int32_t belowLevel = -1;
constexpr std::int32_t aboveLevel = 3;
constexpr std::int32_t panelLevel = 20;

std::vector<Atom> atomList(Display* display, Window window, const char* name) {
    std::vector<Atom> atoms;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return atoms;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, window, property, 0, 1024, False, XA_ATOM, &actualType, &format,
                           &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        atoms.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return atoms;
}

std::vector<Window> windowList(Display* display, Window root, const char* name) {
    std::vector<Window> windows;
    const Atom property = XInternAtom(display, name, True);
    if (property == None) {
        return windows;
    }
    Atom actualType = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, root, property, 0, 65536, False, XA_WINDOW, &actualType,
                           &format, &count, &after, &data) == Success &&
        data && format == 32) {
        const auto* values = reinterpret_cast<unsigned long*>(data);
        windows.assign(values, values + count);
    }
    if (data) {
        XFree(data);
    }
    return windows;
}

bool hasAtom(Display* display, const std::vector<Atom>& atoms, const char* name) {
    const Atom atom = XInternAtom(display, name, True);
    return atom != None && std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

std::int32_t levelOf(Display* display, Window window) {
    const auto types = atomList(display, window, "_NET_WM_WINDOW_TYPE");
    const bool ordinary = types.empty() || hasAtom(display, types, "_NET_WM_WINDOW_TYPE_NORMAL") ||
                          hasAtom(display, types, "_NET_WM_WINDOW_TYPE_DIALOG");
    if (!ordinary) {
        return panelLevel;
    }
    const auto state = atomList(display, window, "_NET_WM_STATE");
    if (hasAtom(display, state, "_NET_WM_STATE_ABOVE")) {
        return aboveLevel;
    }
    if (hasAtom(display, state, "_NET_WM_STATE_BELOW")) {
        return belowLevel;
    }
    return 0;
}

std::optional<WindowInfo> describe(Display* display, Window root, Window window) {
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        attributes.override_redirect) {
        return std::nullopt;
    }
    WindowInfo info;
    info.windowID = static_cast<std::uint32_t>(window);
    if (const auto pid = x11::cardinalProperty(display, window, "_NET_WM_PID", XA_CARDINAL)) {
        info.processIdentifier = static_cast<std::int32_t>(*pid);
    }
    info.layer = levelOf(display, window);
    int x = 0;
    int y = 0;
    Window child = None;
    if (XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child)) {
        info.bounds = ScreenRect{static_cast<double>(x), static_cast<double>(y),
                                 static_cast<double>(attributes.width),
                                 static_cast<double>(attributes.height)};
    }
    return info;
}

} // namespace

X11WindowList::X11WindowList(const std::string& display)
    : display_(XOpenDisplay(display.empty() ? nullptr : display.c_str())) {}

X11WindowList::~X11WindowList() {
    if (display_) {
        XCloseDisplay(static_cast<Display*>(display_));
    }
}

std::vector<WindowInfo> X11WindowList::onScreenWindows() {
    std::vector<WindowInfo> result;
    auto* display = static_cast<Display*>(display_);
    if (!display) {
        return result;
    }
    // A window that goes away while it is read raises an X error; it is then left out.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    const Window root = DefaultRootWindow(display);
    // Both orders run bottom to top.
    std::vector<Window> stacking = windowList(display, root, "_NET_CLIENT_LIST_STACKING");
    if (stacking.empty()) {
        Window rootReturn = None;
        Window parent = None;
        Window* children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display, root, &rootReturn, &parent, &children, &count) && children) {
            stacking.assign(children, children + count);
        }
        if (children) {
            XFree(children);
        }
    }
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
        if (auto info = describe(display, root, *window)) {
            result.push_back(std::move(*info));
        }
    }
    XSync(display, False);
    XSetErrorHandler(previous);
    return result;
}

std::optional<WindowInfo> X11WindowList::window(std::uint32_t windowID) {
    auto* display = static_cast<Display*>(display_);
    if (!display) {
        return std::nullopt;
    }
    // Asking about a window that is gone raises an X error; the answer then is none.
    const auto previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
    auto info = describe(display, DefaultRootWindow(display), static_cast<Window>(windowID));
    XSync(display, False);
    XSetErrorHandler(previous);
    return info;
}

} // namespace vell::platform

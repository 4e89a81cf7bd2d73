// Focusing a window by its process, as a window manager would: the desktop tests run without one.

#include "VellMac/TextDelivery/tests/desktop/WindowFocus.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <vector>

namespace vell {

namespace {

std::vector<Window> windowsOf(Display* display, Window parent, unsigned long pid, int depth) {
    std::vector<Window> found;
    Window root = None;
    Window up = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (depth > 2 || !XQueryTree(display, parent, &root, &up, &children, &count)) {
        return found;
    }
    const Atom pidAtom = XInternAtom(display, "_NET_WM_PID", False);
    for (unsigned int i = 0; i < count; ++i) {
        Atom type = None;
        int format = 0;
        unsigned long items = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display, children[i], pidAtom, 0, 1, False, XA_CARDINAL, &type,
                               &format, &items, &after, &data) == Success &&
            data && items == 1 && *reinterpret_cast<unsigned long*>(data) == pid) {
            XWindowAttributes attributes;
            if (XGetWindowAttributes(display, children[i], &attributes) &&
                attributes.map_state == IsViewable) {
                found.push_back(children[i]);
            }
        }
        if (data) {
            XFree(data);
        }
        const auto deeper = windowsOf(display, children[i], pid, depth + 1);
        found.insert(found.end(), deeper.begin(), deeper.end());
    }
    if (children) {
        XFree(children);
    }
    return found;
}

} // namespace

bool focusWindowOf(std::int32_t processIdentifier) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        return false;
    }
    const auto windows = windowsOf(display, DefaultRootWindow(display),
                                   static_cast<unsigned long>(processIdentifier), 0);
    if (!windows.empty()) {
        const Window window = windows.front();
        XRaiseWindow(display, window);
        XSetInputFocus(display, window, RevertToParent, CurrentTime);
        const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
        XChangeProperty(display, DefaultRootWindow(display), active, XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&window), 1);
        XSync(display, False);
    }
    XCloseDisplay(display);
    return !windows.empty();
}

} // namespace vell

#pragma once

// Windows that float above every application: kept above the others on every desktop, out of
// taskbars and pagers, and asked whether the window manager shows them on the desktop in
// view. Windows are named by the display server's window identifier. Main thread.

#include <cstdint>

namespace vell::platform {

class FloatingWindows {
public:
    virtual ~FloatingWindows() = default;
    // Asks the window manager to keep the window above others on every desktop; again after
    // each time the window is shown. Does nothing without a window manager.
    virtual void makeFloating(std::uint64_t windowID) = 0;
    // False only when the window manager places the window on another desktop than the one in
    // view.
    virtual bool isOnCurrentDesktop(std::uint64_t windowID) = 0;
};

} // namespace vell::platform

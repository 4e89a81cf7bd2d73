#pragma once

// Floating windows through the EWMH hints of an X11 window manager: _NET_WM_STATE above,
// sticky, skip-taskbar and skip-pager, and _NET_WM_DESKTOP set to every desktop, both written
// on the window (read when it is mapped) and requested from the root window (for a window on
// screen). Its own display connection.

#include "VellPlatform/FloatingWindows/FloatingWindows.hpp"

#include <string>

namespace vell::platform {

class X11FloatingWindows final : public FloatingWindows {
public:
    explicit X11FloatingWindows(const std::string& display = {});
    ~X11FloatingWindows() override;
    X11FloatingWindows(const X11FloatingWindows&) = delete;
    X11FloatingWindows& operator=(const X11FloatingWindows&) = delete;

    void makeFloating(std::uint64_t windowID) override;
    bool isOnCurrentDesktop(std::uint64_t windowID) override;

private:
    void* display_ = nullptr;
};

} // namespace vell::platform

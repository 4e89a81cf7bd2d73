#pragma once

// The window list of an X11 session: the window manager's stacking list
// (_NET_CLIENT_LIST_STACKING) or, where no window manager keeps one, the mapped children of the
// root window in stacking order; each window's process (_NET_WM_PID), level (its EWMH type and
// above/below state) and frame in root coordinates.

#include "VellPlatform/Windows/WindowList.hpp"

#include <string>

namespace vell::platform {

class X11WindowList final : public WindowList {
public:
    // The display named by DISPLAY when `display` is empty; without one the list is empty.
    explicit X11WindowList(const std::string& display = {});
    ~X11WindowList() override;
    X11WindowList(const X11WindowList&) = delete;
    X11WindowList& operator=(const X11WindowList&) = delete;

    std::vector<WindowInfo> onScreenWindows() override;
    std::optional<WindowInfo> window(std::uint32_t windowID) override;

private:
    void* display_ = nullptr;
};

} // namespace vell::platform

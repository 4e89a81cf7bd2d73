#pragma once

// The frontmost application of an X11 session: the window manager's active window
// (_NET_ACTIVE_WINDOW), or the window holding the input focus where no window manager says,
// then its process (_NET_WM_PID) and its window class (WM_CLASS) as the application id.

#include "VellPlatform/Windows/FrontmostApplication.hpp"

#include <string>

namespace vell::platform {

class X11FrontmostApplication final : public FrontmostApplication {
public:
    // The display named by DISPLAY when `display` is empty. Without a display (a Wayland-only
    // session, or none) there is never a frontmost application.
    explicit X11FrontmostApplication(const std::string& display = {});
    ~X11FrontmostApplication() override;
    X11FrontmostApplication(const X11FrontmostApplication&) = delete;
    X11FrontmostApplication& operator=(const X11FrontmostApplication&) = delete;

    std::optional<ActiveApplication> current() override;

private:
    void* display_ = nullptr;
};

} // namespace vell::platform

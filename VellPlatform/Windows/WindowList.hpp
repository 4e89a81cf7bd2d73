#pragma once

// The windows the window manager shows, front to back, as screen context chooses and re-checks
// the window a dictation is aimed at. Frames are in global screen points with the origin at the
// top left of the screen. Main thread or one worker at a time.

#include <cstdint>
#include <optional>
#include <vector>

namespace vell::platform {

struct ScreenRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    friend bool operator==(const ScreenRect&, const ScreenRect&) = default;
};

struct WindowInfo {
    std::uint32_t windowID = 0;
    // The owning process, when the window says.
    std::optional<std::int32_t> processIdentifier;
    // 0 for ordinary application windows; anything else (docks, panels, kept above or below,
    // menus, tooltips, desktop) is another level.
    std::int32_t layer = 0;
    std::optional<ScreenRect> bounds;

    friend bool operator==(const WindowInfo&, const WindowInfo&) = default;
};

class WindowList {
public:
    virtual ~WindowList() = default;
    // The mapped windows, frontmost first; empty when the list cannot be read.
    virtual std::vector<WindowInfo> onScreenWindows() = 0;
    // One window by number, when it is still shown.
    virtual std::optional<WindowInfo> window(std::uint32_t windowID) = 0;
};

} // namespace vell::platform

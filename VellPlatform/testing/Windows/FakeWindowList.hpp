#pragma once

// A window list the test sets, front to back.

#include "VellPlatform/Windows/WindowList.hpp"

#include <algorithm>

namespace vell::platform::testing {

class FakeWindowList final : public WindowList {
public:
    std::vector<WindowInfo> windows;

    std::vector<WindowInfo> onScreenWindows() override { return windows; }
    std::optional<WindowInfo> window(std::uint32_t windowID) override {
        const auto found = std::find_if(windows.begin(), windows.end(), [&](const WindowInfo& w) {
            return w.windowID == windowID;
        });
        if (found == windows.end()) {
            return std::nullopt;
        }
        return *found;
    }
};

} // namespace vell::platform::testing

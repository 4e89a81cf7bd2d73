#pragma once

// Floating windows that record the windows made floating; a test moves a window off the
// desktop in view by hand.

#include "VellPlatform/FloatingWindows/FloatingWindows.hpp"

#include <set>
#include <vector>

namespace vell::platform::testing {

class FakeFloatingWindows final : public FloatingWindows {
public:
    std::vector<std::uint64_t> madeFloating;
    std::set<std::uint64_t> elsewhere;

    void makeFloating(std::uint64_t windowID) override { madeFloating.push_back(windowID); }
    bool isOnCurrentDesktop(std::uint64_t windowID) override { return !elsewhere.count(windowID); }
};

} // namespace vell::platform::testing

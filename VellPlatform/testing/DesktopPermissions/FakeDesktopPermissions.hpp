#pragma once

#include "VellPlatform/DesktopPermissions/DesktopPermissions.hpp"

namespace vell::platform::testing {

// Answers what the test sets; enabling succeeds unless `enableFails`.
class FakeDesktopPermissions final : public DesktopPermissions {
public:
    bool accessibilityEnabled() override { return accessibility; }
    bool enableAccessibility() override {
        ++enableCalls;
        if (enableFails) {
            return false;
        }
        accessibility = true;
        return true;
    }
    bool inputMonitoringAvailable() override { return x11; }

    bool accessibility = false;
    bool enableFails = false;
    bool x11 = true;
    int enableCalls = 0;
};

} // namespace vell::platform::testing

#pragma once

#include "VellPlatform/LaunchAtLogin/LoginItem.hpp"

#include <stdexcept>

namespace vell::platform::testing {

// Holds a status the test sets; `setEnabled` moves it, or throws `failure` when one is set.
class FakeLoginItem final : public LoginItem {
public:
    LoginItemStatus status() const override { return current; }
    void setEnabled(bool enabled) override {
        ++setCalls;
        if (failure) {
            throw std::runtime_error(*failure);
        }
        current = enabled ? LoginItemStatus::enabled : LoginItemStatus::notRegistered;
    }

    LoginItemStatus current = LoginItemStatus::notRegistered;
    std::optional<std::string> failure;
    int setCalls = 0;
};

} // namespace vell::platform::testing

#pragma once
// An appearance the test sets by hand; `set` tells the observer, as the desktop would.

#include "VellPlatform/Appearance/Appearance.hpp"

namespace vell::platform::testing {

class FakeAppearance final : public Appearance {
public:
    explicit FakeAppearance(AppearanceSettings settings = {}) : settings_(settings) {}
    AppearanceSettings current() const override { return settings_; }
    void observe(std::function<void(const AppearanceSettings&)> changed) override {
        observer_ = std::move(changed);
    }
    void set(AppearanceSettings settings) {
        settings_ = settings;
        if (observer_) {
            observer_(settings_);
        }
    }

private:
    AppearanceSettings settings_;
    std::function<void(const AppearanceSettings&)> observer_;
};

} // namespace vell::platform::testing

#pragma once
// The environment every window's components read: the user's theme setting joined with the
// desktop's appearance (light or dark, contrast, reduced motion). Followed live: a change of
// either reaches the observer, which repaints. Main thread.

#include "VellDesign/Theme/Theme.hpp"
#include "VellPlatform/Appearance/Appearance.hpp"

#include <functional>

namespace vell::design {

DesignEnvironment designEnvironment(AppTheme theme, const platform::AppearanceSettings& desktop);

class DesignEnvironmentSource {
public:
    DesignEnvironmentSource(platform::Appearance& appearance, AppTheme theme);
    ~DesignEnvironmentSource();
    DesignEnvironmentSource(const DesignEnvironmentSource&) = delete;
    DesignEnvironmentSource& operator=(const DesignEnvironmentSource&) = delete;

    const DesignEnvironment& current() const { return current_; }
    // The user's setting "theme" changed.
    void setTheme(AppTheme theme);
    // Called after every change of the environment.
    void observe(std::function<void(const DesignEnvironment&)> changed) {
        changed_ = std::move(changed);
    }

private:
    void publish(DesignEnvironment next);

    platform::Appearance& appearance_;
    AppTheme theme_;
    DesignEnvironment current_;
    std::function<void(const DesignEnvironment&)> changed_;
};

} // namespace vell::design

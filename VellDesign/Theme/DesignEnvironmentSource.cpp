#include "VellDesign/Theme/DesignEnvironmentSource.hpp"

namespace vell::design {

DesignEnvironment designEnvironment(AppTheme theme, const platform::AppearanceSettings& desktop) {
    return {theme, desktop.prefersDark ? ColorScheme::dark : ColorScheme::light,
            desktop.increasedContrast ? Contrast::increased : Contrast::standard,
            desktop.reduceMotion};
}

DesignEnvironmentSource::DesignEnvironmentSource(platform::Appearance& appearance, AppTheme theme)
    : appearance_(appearance), theme_(theme),
      current_(designEnvironment(theme, appearance.current())) {
    appearance_.observe([this](const platform::AppearanceSettings& desktop) {
        publish(designEnvironment(theme_, desktop));
    });
}

DesignEnvironmentSource::~DesignEnvironmentSource() {
    appearance_.observe({});
}

void DesignEnvironmentSource::setTheme(AppTheme theme) {
    theme_ = theme;
    publish(designEnvironment(theme, appearance_.current()));
}

void DesignEnvironmentSource::publish(DesignEnvironment next) {
    if (next == current_) {
        return;
    }
    current_ = next;
    if (changed_) {
        changed_(current_);
    }
}

} // namespace vell::design

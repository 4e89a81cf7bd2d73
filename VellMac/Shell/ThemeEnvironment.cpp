#include "VellMac/Shell/ThemeEnvironment.hpp"

#include "VellDesign/Painting/Painting.hpp"
#include "VellDesign/Theme/DesignEnvironmentSource.hpp"
#include "VellMac/Settings/AppSettings.hpp"
#include "VellMac/UI/PublishedSignal.hpp"
#include "VellPlatform/Appearance/Appearance.hpp"

#include <QApplication>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace vell {

using design::ColorScheme;
using design::SystemColor;
using design::VellSurfaceRole;

design::AppTheme designTheme(AppTheme theme) {
    return theme == AppTheme::classic ? design::AppTheme::classic : design::AppTheme::orb;
}

design::DesignEnvironment themeEnvironment(AppTheme theme, AppAppearance appearance,
                                           const platform::AppearanceSettings& desktop) {
    platform::AppearanceSettings joined = desktop;
    if (appearance == AppAppearance::light) {
        joined.prefersDark = false;
    } else if (appearance == AppAppearance::dark) {
        joined.prefersDark = true;
    }
    return design::designEnvironment(designTheme(theme), joined);
}

QPalette paletteFor(const design::DesignEnvironment& environment) {
    const auto system = [&](SystemColor which) {
        return design::toQColor(design::systemColor(which, environment.scheme));
    };
    const auto surface = [&](VellSurfaceRole role) {
        return design::toQColor(design::VellSurface::color(role, environment));
    };
    QPalette palette;
    palette.setColor(QPalette::Window, system(SystemColor::windowBackground));
    palette.setColor(QPalette::Base, system(SystemColor::controlBackground));
    palette.setColor(QPalette::AlternateBase, system(SystemColor::groupedCardFill));
    palette.setColor(QPalette::Button, system(SystemColor::controlBackground));
    palette.setColor(QPalette::WindowText, surface(VellSurfaceRole::ink));
    palette.setColor(QPalette::Text, surface(VellSurfaceRole::ink));
    palette.setColor(QPalette::ButtonText, surface(VellSurfaceRole::ink));
    palette.setColor(QPalette::PlaceholderText, surface(VellSurfaceRole::secondary));
    palette.setColor(QPalette::ToolTipBase, system(SystemColor::controlBackground));
    palette.setColor(QPalette::ToolTipText, surface(VellSurfaceRole::ink));
    palette.setColor(QPalette::Mid, surface(VellSurfaceRole::line));
    const QColor highlight =
        environment.scheme == ColorScheme::dark ? QColor(255, 255, 255, 38) : QColor(0, 0, 0, 20);
    palette.setColor(QPalette::Highlight, highlight);
    palette.setColor(QPalette::HighlightedText, surface(VellSurfaceRole::ink));
    // Links (the privacy policy, terms) stay readable on a dark ground.
    const QColor link =
        environment.scheme == ColorScheme::dark ? QColor(100, 170, 255) : QColor(0, 102, 204);
    palette.setColor(QPalette::Link, link);
    palette.setColor(QPalette::LinkVisited, link);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, surface(VellSurfaceRole::secondary));
    palette.setColor(QPalette::Disabled, QPalette::Text, surface(VellSurfaceRole::secondary));
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, surface(VellSurfaceRole::secondary));
    return palette;
}

ThemeEnvironment::ThemeEnvironment(AppSettings& settings, platform::Appearance& desktop,
                                   QObject* parent)
    : QObject(parent), settings_(settings), desktop_(desktop),
      current_(
          themeEnvironment(settings.theme.get(), settings.appearance.get(), desktop.current())),
      subscriptions_(new QObject(this)) {
    QApplication::setPalette(paletteFor(current_));
    desktop_.observe([this](const platform::AppearanceSettings&) { refresh(); });
    // The settings publish before they store, so the new value is read once the event loop
    // comes back.
    observeChanges(settings_.objectWillChange, subscriptions_, [this] { refresh(); });
}

ThemeEnvironment::~ThemeEnvironment() {
    desktop_.observe({});
}

void ThemeEnvironment::observe(QObject* context,
                               std::function<void(const design::DesignEnvironment&)> changed) {
    observers_.emplace_back(context, std::move(changed));
    connect(context, &QObject::destroyed, this, [this, context] {
        std::erase_if(observers_, [context](const auto& entry) { return entry.first == context; });
    });
}

void ThemeEnvironment::refresh() {
    const auto next =
        themeEnvironment(settings_.theme.get(), settings_.appearance.get(), desktop_.current());
    if (next == current_) {
        return;
    }
    current_ = next;
    QApplication::setPalette(paletteFor(current_));
    const auto observers = observers_;
    for (const auto& [context, changed] : observers) {
        changed(current_);
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        window->update();
    }
}

void vellThemed(QWidget* window, ThemeEnvironment& theme) {
    window->setPalette(paletteFor(theme.current()));
    theme.observe(window, [window](const design::DesignEnvironment& environment) {
        window->setPalette(paletteFor(environment));
        window->update();
    });
}

} // namespace vell

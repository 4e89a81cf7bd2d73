#include "VellPlatform/Appearance/Appearance.hpp"

namespace vell::platform {

namespace {
const PortalValue* find(const PortalSettings& settings, const char* space, const char* key) {
    auto it = settings.find({space, key});
    return it == settings.end() ? nullptr : &it->second;
}
} // namespace

AppearanceSettings appearanceFromPortal(const PortalSettings& settings) {
    AppearanceSettings result;
    if (const auto* scheme = find(settings, "org.freedesktop.appearance", "color-scheme");
        scheme && scheme->number) {
        result.prefersDark = *scheme->number == 1;
    }
    if (const auto* contrast = find(settings, "org.freedesktop.appearance", "contrast");
        contrast && contrast->number) {
        result.increasedContrast = *contrast->number == 1;
    }
    if (const auto* high = find(settings, "org.gnome.desktop.a11y.interface", "high-contrast");
        high && high->boolean && *high->boolean) {
        result.increasedContrast = true;
    }
    if (const auto* animations = find(settings, "org.gnome.desktop.interface", "enable-animations");
        animations && animations->boolean) {
        result.reduceMotion = !*animations->boolean;
    }
    return result;
}

} // namespace vell::platform

#include "VellDesign/Theme/Theme.hpp"

namespace vell::design {

std::string_view rawValue(AppTheme theme) {
    return theme == AppTheme::orb ? "orb" : "classic";
}

std::string_view title(AppTheme theme) {
    return theme == AppTheme::orb ? "Orb" : "Classic";
}

std::optional<AppTheme> appThemeFromRawValue(std::string_view raw) {
    for (AppTheme theme : allAppThemes) {
        if (rawValue(theme) == raw) {
            return theme;
        }
    }
    return std::nullopt;
}

std::string_view rawValue(VellProduct product) {
    switch (product) {
    case VellProduct::dictation:
        return "dictation";
    case VellProduct::notetaker:
        return "notetaker";
    case VellProduct::launcher:
        return "launcher";
    }
    return "dictation";
}

std::optional<VellProduct> productFromRawValue(std::string_view raw) {
    for (VellProduct product : allProducts) {
        if (rawValue(product) == raw) {
            return product;
        }
    }
    return std::nullopt;
}

namespace {
const BrandTokens::Palette::Stops& stopsOf(VellProduct product) {
    const auto& palette = BrandTokens::palette();
    switch (product) {
    case VellProduct::dictation:
        return palette.dictation;
    case VellProduct::notetaker:
        return palette.notetaker;
    case VellProduct::launcher:
        return palette.launcher;
    }
    return palette.dictation;
}
} // namespace

ProductPalette::ProductPalette(VellProduct product) {
    const auto& stops = stopsOf(product);
    a = stops.a;
    b = stops.b;
    c = stops.c;
    d = stops.d;
    glow = stops.glow.withAlpha(BrandTokens::palette().glowAlpha);
}

const ProductPalette& ProductPalette::of(VellProduct product) {
    static const ProductPalette dictation(VellProduct::dictation);
    static const ProductPalette notetaker(VellProduct::notetaker);
    static const ProductPalette launcher(VellProduct::launcher);
    switch (product) {
    case VellProduct::notetaker:
        return notetaker;
    case VellProduct::launcher:
        return launcher;
    default:
        return dictation;
    }
}

std::array<GradientStop, 5> ProductPalette::orbStops() const {
    return {GradientStop{0, b}, GradientStop{0.25, c}, GradientStop{0.5, a}, GradientStop{0.7, d},
            GradientStop{1.0, b}};
}

Color systemColor(SystemColor which, ColorScheme scheme) {
    const bool dark = scheme == ColorScheme::dark;
    const double ink = dark ? 1.0 : 0.0;
    switch (which) {
    case SystemColor::windowBackground:
        return dark ? Color::sRGB(0.141, 0.141, 0.141) : Color::sRGB(0.98, 0.98, 0.98);
    case SystemColor::label:
        return Color::sRGB(ink, ink, ink, 0.85);
    case SystemColor::secondaryLabel:
        return Color::sRGB(ink, ink, ink, 0.5);
    case SystemColor::tertiaryLabel:
        return Color::sRGB(ink, ink, ink, 0.26);
    case SystemColor::separator:
        return Color::sRGB(ink, ink, ink, 0.1);
    case SystemColor::controlBackground:
        return dark ? Color::sRGB(0.118, 0.118, 0.118) : Color::sRGB(1, 1, 1);
    case SystemColor::groupedCardFill:
        // The one card colour of the classic theme: a faint wash of the scheme's ink.
        return dark ? Color::sRGB(1, 1, 1, 0.055) : Color::sRGB(0, 0, 0, 0.031);
    case SystemColor::green:
        return dark ? Color::sRGB(0.188, 0.82, 0.345) : Color::sRGB(0.204, 0.78, 0.349);
    case SystemColor::orange:
        return dark ? Color::sRGB(1, 0.624, 0.039) : Color::sRGB(1, 0.584, 0);
    case SystemColor::red:
        return dark ? Color::sRGB(1, 0.271, 0.227) : Color::sRGB(1, 0.231, 0.188);
    }
    return Color::sRGB(ink, ink, ink);
}

namespace VellSurface {

Color color(VellSurfaceRole role, AppTheme theme, ColorScheme scheme, Contrast contrast) {
    if (theme == AppTheme::classic) {
        switch (role) {
        case VellSurfaceRole::page:
            return systemColor(SystemColor::windowBackground, scheme);
        case VellSurfaceRole::card:
            return systemColor(SystemColor::groupedCardFill, scheme);
        case VellSurfaceRole::ink:
            return systemColor(SystemColor::label, scheme);
        case VellSurfaceRole::secondary:
            return systemColor(SystemColor::secondaryLabel, scheme);
        case VellSurfaceRole::line:
            return systemColor(SystemColor::separator, scheme);
        }
    }
    const auto& tables = BrandTokens::surface();
    const bool dark = scheme == ColorScheme::dark;
    const auto& roles = dark ? tables.dark : tables.light;
    const auto& increased = dark ? tables.darkIncreasedContrast : tables.lightIncreasedContrast;
    const bool isIncreased = contrast == Contrast::increased;
    switch (role) {
    case VellSurfaceRole::page:
        return roles.page;
    case VellSurfaceRole::card:
        return roles.card;
    case VellSurfaceRole::ink:
        return roles.ink;
    case VellSurfaceRole::secondary:
        return isIncreased ? increased.secondary : roles.secondary;
    case VellSurfaceRole::line:
        return isIncreased ? increased.line : roles.line;
    }
    return roles.ink;
}

} // namespace VellSurface
} // namespace vell::design

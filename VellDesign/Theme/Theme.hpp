#pragma once
// Surface roles, product palettes and the application theme: how the fixed tables of the tokens
// become the colours views paint. A view paints with a role, resolved when it draws against the
// theme, the colour scheme and the contrast of its environment, so a change of any of them
// repaints everything without a component noticing. Pure; any thread.

#include "VellDesign/Tokens/BrandTokens.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace vell::design {

enum class ColorScheme { light, dark };
enum class Contrast { standard, increased };

enum class VellSurfaceRole { page, card, ink, secondary, line };
inline constexpr std::array<VellSurfaceRole, 5> allSurfaceRoles{
    VellSurfaceRole::page, VellSurfaceRole::card, VellSurfaceRole::ink, VellSurfaceRole::secondary,
    VellSurfaceRole::line};

enum class AppTheme { orb, classic };
inline constexpr std::array<AppTheme, 2> allAppThemes{AppTheme::orb, AppTheme::classic};
std::string_view rawValue(AppTheme theme);
// What the theme pickers show: "Orb", "Classic".
std::string_view title(AppTheme theme);
// Only the raw values "orb" and "classic" give a theme.
std::optional<AppTheme> appThemeFromRawValue(std::string_view raw);

enum class VellProduct { dictation, notetaker, launcher };
inline constexpr std::array<VellProduct, 3> allProducts{
    VellProduct::dictation, VellProduct::notetaker, VellProduct::launcher};
std::string_view rawValue(VellProduct product);
std::optional<VellProduct> productFromRawValue(std::string_view raw);

// The environment every component reads: the user's theme and the desktop's appearance settings.
// The default is what a window nobody themed shows: branded, light, standard contrast, motion on.
struct DesignEnvironment {
    AppTheme theme = AppTheme::orb;
    ColorScheme scheme = ColorScheme::light;
    Contrast contrast = Contrast::standard;
    bool reduceMotion = false;
    friend bool operator==(const DesignEnvironment&, const DesignEnvironment&) = default;
};

struct GradientStop {
    double location = 0;
    Color color;
    friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// The four stops and the glow of a product area; built only here, read by everyone.
class ProductPalette {
public:
    explicit ProductPalette(VellProduct product);
    static const ProductPalette& of(VellProduct product);

    Color a, b, c, d, glow;
    // The product's main colour.
    const Color& tint() const { return b; }
    // b, c, a, d, b at 0, 0.25, 0.5, 0.7, 1: an angular gradient that closes on its first colour.
    std::array<GradientStop, 5> orbStops() const;
};

// The desktop's own semantic colours, used by the classic theme and the severity tones. They
// follow the colour scheme by themselves.
enum class SystemColor {
    windowBackground,
    label,
    secondaryLabel,
    tertiaryLabel,
    separator,
    controlBackground,
    groupedCardFill,
    green,
    orange,
    red,
};
Color systemColor(SystemColor which, ColorScheme scheme);

namespace VellSurface {
// The colour of a role: the brand tables under `orb` (only secondary and line change under
// increased contrast), the desktop's semantic colours under `classic` (contrast plays no part).
Color color(VellSurfaceRole role, AppTheme theme, ColorScheme scheme, Contrast contrast);
inline Color color(VellSurfaceRole role, const DesignEnvironment& environment) {
    return color(role, environment.theme, environment.scheme, environment.contrast);
}
} // namespace VellSurface

} // namespace vell::design

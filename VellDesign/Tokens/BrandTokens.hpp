#pragma once
// The one place where the interface's fixed visual constants live: sizes are points, alphas are
// opacities in 0...1. Components read these and never hard-code the numbers, so a change of brand
// is a change of this table only. Immutable; any thread.

#include <array>
#include <string_view>

namespace vell::design {

// A colour as the tokens write it: components in 0...1 in the colour space named, with an opacity.
struct Color {
    enum class Space { sRGB, displayP3 };
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    Space space = Space::sRGB;

    static constexpr Color sRGB(double r, double g, double b, double a = 1) {
        return {r, g, b, a, Space::sRGB};
    }
    constexpr Color withAlpha(double a) const { return {red, green, blue, a, space}; }
    friend bool operator==(const Color&, const Color&) = default;
};

namespace BrandTokens {

struct Accent {
    std::string_view light = "#1c1b1a";
    std::string_view dark = "#3c3c3a";
};

struct Capsule {
    struct Meter {
        int barCount = 7;
        double barWidth = 3;
        double barGap = 2.5;
        // Wider than seven bars and six gaps (36): the meter keeps this frame.
        double width = 40.5;
        double height = 16;
        double barMin = 3;
        double barMax = 14;
        std::array<float, 7> shape{0.28f, 0.53f, 0.82f, 1.0f, 0.82f, 0.53f, 0.28f};
        // Smoothing rates per second of the app model's level, rising and falling.
        double attack = 45;
        double release = 12;
    };
    double paddingHorizontal = 6;
    double paddingVertical = 6;
    double gap = 8;
    double strokeAlpha = 0.14;
    Meter meter;
};

struct Keycap {
    double fontSize = 11;
    double radius = 5;
    double paddingHorizontal = 7;
    double minWidth = 24;
    double minHeight = 22;
    double strokeWidth = 1;
    double strokeAlpha = 0.14;
    double strokeAlphaIncreased = 0.62;
    // Belongs to the token set; the keycap glyph draws its shadow with its own opacities.
    double shadowAlpha = 0.14;
    double shadowY = 1.5;
};

struct Mark {
    struct Wordmark {
        double size = 20;
        int weight = 600;
        double tracking = -0.01;
    };
    Wordmark wordmark;
};

struct Menubar {
    std::string_view templateName = "VellStatusTemplate";
    double size = 18;
};

struct Palette {
    struct Stops {
        Color a, b, c, d, glow;
    };
    double glowAlpha = 0.5;
    Stops dictation;
    Stops notetaker;
    Stops launcher;
};

struct Surface {
    struct Roles {
        Color page, card, ink, secondary, line;
    };
    // Only these two roles change under increased contrast.
    struct ContrastRoles {
        Color secondary, line;
    };
    Roles light;
    Roles dark;
    ContrastRoles lightIncreasedContrast;
    ContrastRoles darkIncreasedContrast;
};

// The recording colour, built in Display P3; recordingSRGB is its sRGB spelling, a constant of its
// own (neither is computed from the other).
const Color& recording();
inline constexpr std::string_view recordingSRGB = "#ff3b30";
inline constexpr Accent accent{};
const Capsule& capsule();
const Keycap& keycap();
inline constexpr Mark mark{};
inline constexpr Menubar menubar{};
const Palette& palette();
const Surface& surface();

} // namespace BrandTokens
} // namespace vell::design

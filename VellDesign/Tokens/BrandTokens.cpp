#include "VellDesign/Tokens/BrandTokens.hpp"

namespace vell::design::BrandTokens {

namespace {
constexpr Color rgb(double r, double g, double b) {
    return Color::sRGB(r, g, b);
}
} // namespace

// Function-local statics: built once, on first read, safely when several threads read at once.
const Color& recording() {
    static const Color value{1, 0.23, 0.19, 1, Color::Space::displayP3};
    return value;
}

const Capsule& capsule() {
    static const Capsule value{};
    return value;
}

const Keycap& keycap() {
    static const Keycap value{};
    return value;
}

const Palette& palette() {
    static const Palette value{
        .glowAlpha = 0.5,
        .dictation = {rgb(0.0392, 0.102, 0.2745), rgb(0.1686, 0.3412, 0.851),
                      rgb(0.498, 0.7686, 0.949), rgb(0.9569, 0.9137, 0.8863),
                      rgb(0.498, 0.7686, 0.949)},
        .notetaker = {rgb(0.2314, 0.0588, 0.0431), rgb(0.8863, 0.2784, 0.1216),
                      rgb(1, 0.6235, 0.2902), rgb(1, 0.9059, 0.8118), rgb(1, 0.6235, 0.2902)},
        .launcher = {rgb(0.2431, 0.1843, 0.5608), rgb(0.5569, 0.4824, 0.9608),
                     rgb(0.9569, 0.651, 0.8431), rgb(0.9647, 0.9412, 1),
                     rgb(0.9569, 0.651, 0.8431)},
    };
    return value;
}

const Surface& surface() {
    static const Surface value{
        .light = {rgb(0.9922, 0.9882, 0.9882), rgb(0.9608, 0.9529, 0.9451),
                  rgb(0.0667, 0.0667, 0.0627), rgb(0.4784, 0.4549, 0.4275),
                  rgb(0.9137, 0.898, 0.8784)},
        .dark = {rgb(0.0863, 0.0784, 0.0706), rgb(0.1255, 0.1137, 0.1059),
                 rgb(0.9529, 0.9373, 0.9176), rgb(0.5686, 0.5373, 0.5059),
                 rgb(0.1725, 0.1608, 0.149)},
        .lightIncreasedContrast = {rgb(0.3412, 0.3216, 0.298), rgb(0.6039, 0.5725, 0.5412)},
        .darkIncreasedContrast = {rgb(0.7412, 0.7098, 0.6784), rgb(0.4314, 0.4039, 0.3765)},
    };
    return value;
}

} // namespace vell::design::BrandTokens

#include "VellDesign/Readouts/Readouts.hpp"

#include <algorithm>

namespace vell::design {

Color toneForeground(BadgeTone tone, ColorScheme scheme) {
    switch (tone) {
    case BadgeTone::neutral:
        return systemColor(SystemColor::secondaryLabel, scheme);
    case BadgeTone::success:
        return systemColor(SystemColor::green, scheme);
    case BadgeTone::warning:
        return systemColor(SystemColor::orange, scheme);
    case BadgeTone::danger:
        return systemColor(SystemColor::red, scheme);
    }
    return systemColor(SystemColor::secondaryLabel, scheme);
}

Color statusLineTextColor(BadgeTone tone, ColorScheme scheme) {
    if (tone == BadgeTone::warning || tone == BadgeTone::danger) {
        return toneForeground(tone, scheme);
    }
    return systemColor(SystemColor::secondaryLabel, scheme);
}

long long ratingShownValue(long long value, long long steps) {
    return std::min(std::max(value, 0LL), steps);
}

std::string ratingAccessibilityLabel(const std::string& label, long long value, long long steps) {
    return label + ", " + std::to_string(ratingShownValue(value, steps)) + " out of " +
           std::to_string(steps);
}

double ratingFill(long long value, long long steps) {
    return steps <= 0 ? 0.0 : static_cast<double>(ratingShownValue(value, steps)) / steps;
}

} // namespace vell::design

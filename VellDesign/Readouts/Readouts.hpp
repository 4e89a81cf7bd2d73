#pragma once
// The severity scale shared by badges and status lines, and the rating and progress readouts'
// rules. Pure; main thread.

#include "VellDesign/Theme/Theme.hpp"

#include <optional>
#include <string>

namespace vell::design {

enum class BadgeTone { neutral, success, warning, danger };
// The tone's ink, following the colour scheme.
Color toneForeground(BadgeTone tone, ColorScheme scheme);
// A status line's sentence: orange or red for warning and danger, else the secondary colour.
Color statusLineTextColor(BadgeTone tone, ColorScheme scheme);
inline constexpr double badgeFillOpacity = 0.12;

// min(max(value, 0), steps).
long long ratingShownValue(long long value, long long steps);
// "Speed, 3 out of 5".
std::string ratingAccessibilityLabel(const std::string& label, long long value, long long steps);
// The gauge's fill, 0 for an empty scale.
double ratingFill(long long value, long long steps);

} // namespace vell::design

#pragma once
// The rules of the recording indicators: a level into bar heights and texts, and the dot's look.
// Pure; any thread.

#include <string>
#include <vector>

namespace vell::design {

namespace MeterPresentation {
// barMin + (barMax − barMin) × shape × level, both clamped to 0...1 (NaN counts as 0).
double barHeight(float level, float shape);
// The seven bar heights of a meter: every bar at barMin while inactive.
std::vector<double> barHeights(float level, bool isActive);
// Spring response of bar i: the centre answers first, the change spreads outward.
double barResponse(int index);
double opacity(bool isActive);
std::string accessibilityLabel(bool isActive);
// "42 percent" for 0.427 while active; "Processing" while not.
std::string accessibilityValue(float level, bool isActive);
// The level times 100, truncated toward zero, with the level clamped to 0...1.
long long percent(float level);
} // namespace MeterPresentation

struct RecordingDotLook {
    bool isFilled; // a solid disc; a paused dot is a hollow ring
    bool isActive; // capturing and not paused: it pulses (unless Reduce Motion is on)
    std::string accessibilityLabel;
};
RecordingDotLook recordingDotLook(bool isCapturing, bool isPaused);

// The dot's pulse at `elapsed` seconds since it became active: scale and opacity eased between
// 1 and (0.78, 0.62) over 0.8 s, reversing each time. Still while inactive or under Reduce Motion.
struct PulseFrame {
    double scale = 1;
    double opacity = 1;
};
PulseFrame recordingDotPulse(bool isActive, bool reduceMotion, double elapsed);

} // namespace vell::design

#include "VellDesign/RecordingAndHUD/MeterPresentation.hpp"

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Tokens/BrandTokens.hpp"

#include <cmath>
#include <cstdlib>

namespace vell::design {

namespace {
double unit(float value) {
    if (std::isnan(value) || value < 0) {
        return 0;
    }
    return value > 1 ? 1 : value;
}
} // namespace

double MeterPresentation::barHeight(float level, float shape) {
    const auto& meter = BrandTokens::capsule().meter;
    return meter.barMin + (meter.barMax - meter.barMin) * unit(shape) * unit(level);
}

std::vector<double> MeterPresentation::barHeights(float level, bool isActive) {
    const auto& meter = BrandTokens::capsule().meter;
    std::vector<double> heights;
    for (float weight : meter.shape) {
        heights.push_back(barHeight(isActive ? level : 0.0f, weight));
    }
    return heights;
}

double MeterPresentation::barResponse(int index) {
    const int middle = (BrandTokens::capsule().meter.barCount - 1) / 2;
    return 0.07 + 0.01 * std::abs(index - middle);
}

double MeterPresentation::opacity(bool isActive) {
    return isActive ? 1.0 : 0.38;
}

std::string MeterPresentation::accessibilityLabel(bool isActive) {
    return isActive ? "Microphone level" : "Captured audio";
}

long long MeterPresentation::percent(float level) {
    // In single precision, as the level is published: 0.9 reads 90, not 89.
    const float scaled = static_cast<float>(unit(level)) * 100.0f;
    return static_cast<long long>(std::trunc(scaled));
}

std::string MeterPresentation::accessibilityValue(float level, bool isActive) {
    if (!isActive) {
        return "Processing";
    }
    return std::to_string(percent(level)) + " percent";
}

RecordingDotLook recordingDotLook(bool isCapturing, bool isPaused) {
    return {.isFilled = !isPaused,
            .isActive = isCapturing && !isPaused,
            .accessibilityLabel = isPaused       ? "Paused"
                                  : !isCapturing ? "Not recording"
                                                 : "Recording"};
}

PulseFrame recordingDotPulse(bool isActive, bool reduceMotion, double elapsed) {
    if (!isActive || reduceMotion || elapsed <= 0) {
        return {};
    }
    constexpr double period = 0.8;
    const double cycle = std::fmod(elapsed, 2 * period);
    const double legElapsed = cycle < period ? cycle : 2 * period - cycle;
    const double t = VellMotionCurve::easeInOut(period).progress(legElapsed);
    return {1 + (0.78 - 1) * t, 1 + (0.62 - 1) * t};
}

} // namespace vell::design

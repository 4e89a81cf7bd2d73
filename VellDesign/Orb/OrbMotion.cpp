#include "VellDesign/Orb/OrbMotion.hpp"

#include <algorithm>
#include <cmath>

namespace vell::design {

OrbMotionValues orbMotionValues(OrbMode mode, double level) {
    const double l = std::isnan(level) ? 0 : std::clamp(level, 0.0, 1.0);
    auto swelling = [](double x) { return OrbMotionValues{40 + 340 * x, 1 + 0.12 * x, x, false}; };
    switch (mode) {
    case OrbMode::rest:
    case OrbMode::done:
        return {24, 1, 0, false};
    case OrbMode::listening:
        return swelling(l);
    case OrbMode::processing:
        return {220, 1, 0, true};
    case OrbMode::recordingSlow:
        return swelling(0.45 * l);
    case OrbMode::paused:
        return {0, 1, 0, false};
    }
    return {};
}

double orbStartAngle(VellProduct product) {
    switch (product) {
    case VellProduct::dictation:
        return 120;
    case VellProduct::notetaker:
        return 210;
    case VellProduct::launcher:
        return 300;
    }
    return 120;
}

std::optional<OrbGlyph> orbGlyph(OrbMode mode) {
    if (mode == OrbMode::paused) {
        return OrbGlyph{"pause.fill", 0.4};
    }
    if (mode == OrbMode::done) {
        return OrbGlyph{"checkmark", 0.46};
    }
    return std::nullopt;
}

OrbRotor::OrbRotor(VellProduct product, double time, double degreesPerSecond)
    : anchorTime_(time), anchorAngle_(orbStartAngle(product)), speed_(degreesPerSecond) {}

void OrbRotor::setSpeed(double time, double degreesPerSecond) {
    if (degreesPerSecond == speed_) {
        return;
    }
    anchorAngle_ = angleAt(time);
    anchorTime_ = time;
    speed_ = degreesPerSecond;
}

double OrbRotor::angleAt(double time) const {
    return std::fmod(anchorAngle_ + speed_ * (time - anchorTime_), 360.0);
}

double orbRingAngleAt(double time) {
    return std::fmod(time / 0.9 * 360.0, 360.0);
}

} // namespace vell::design

#pragma once
// What the product orb does in each mode, and its rotation as a pure function of time: the
// rotor's angle is integrated over the speed changes, so a change of speed never makes it jump
// and any instant can be drawn.

#include "VellDesign/Theme/Theme.hpp"

#include <optional>

namespace vell::design {

enum class OrbMode { rest, listening, processing, done, recordingSlow, paused };

struct OrbMotionValues {
    double degreesPerSecond = 24;
    double scale = 1;
    double glow = 0;
    bool showsRing = false;
    friend bool operator==(const OrbMotionValues&, const OrbMotionValues&) = default;
};

// The level is clamped to 0...1 first.
OrbMotionValues orbMotionValues(OrbMode mode, double level);
// Clockwise turn of the gradient disc, so the three products show different sides of it.
double orbStartAngle(VellProduct product);
// "pause.fill" in paused, "checkmark" in done, none otherwise; and its size as a share of d.
struct OrbGlyph {
    const char* symbol;
    double sizeFraction;
};
std::optional<OrbGlyph> orbGlyph(OrbMode mode);

// The turning disc's angle over time. Speed changes keep the present angle; speed 0 freezes it.
class OrbRotor {
public:
    OrbRotor(VellProduct product, double time, double degreesPerSecond);
    void setSpeed(double time, double degreesPerSecond);
    // Clockwise degrees from the disc's unturned position.
    double angleAt(double time) const;
    double speed() const { return speed_; }

private:
    double anchorTime_;
    double anchorAngle_;
    double speed_;
};

// The processing ring spins at a fixed rate (one turn in 0.9 s) in every mode.
double orbRingAngleAt(double time);

} // namespace vell::design

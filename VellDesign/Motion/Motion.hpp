#pragma once
// The four named curves every animation runs on, the Reduce Motion rule in one place, and a
// time-driven evaluator: a frame is a pure function of time, so any instant can be rendered.

#include <optional>

namespace vell::design {

struct VellMotionCurve {
    enum class Kind { spring, easeOut, easeInOut };
    Kind kind = Kind::spring;
    // Springs: the response in seconds; eased curves: their length.
    double duration = 0;
    // Springs only: 1 is critically damped (no overshoot).
    double dampingFraction = 1;
    // Moves, scales or springs content: dropped under Reduce Motion. Fades still run.
    bool isSpatial = true;
    friend bool operator==(const VellMotionCurve&, const VellMotionCurve&) = default;

    static constexpr VellMotionCurve spring(double response, double damping = 1) {
        return {Kind::spring, response, damping, true};
    }
    static constexpr VellMotionCurve easeOut(double seconds, bool spatial = true) {
        return {Kind::easeOut, seconds, 1, spatial};
    }
    static constexpr VellMotionCurve easeInOut(double seconds, bool spatial = true) {
        return {Kind::easeInOut, seconds, 1, spatial};
    }
    // Progress 0...1 (a spring may pass 1 when under-damped) at `elapsed` seconds.
    double progress(double elapsed) const;
    // How long until the curve has visibly settled.
    double settlingTime() const;
};

namespace VellMotion {
inline constexpr VellMotionCurve standard = VellMotionCurve::spring(0.22);
inline constexpr VellMotionCurve quick = VellMotionCurve::spring(0.16);
inline constexpr VellMotionCurve exit = VellMotionCurve::easeOut(0.16);
inline constexpr VellMotionCurve fade = VellMotionCurve::easeInOut(0.2, false);
// How long a new transient value waits before it is shown, and how long it stays at least.
inline constexpr double presenceDelay = 0.6;
inline constexpr double minimumPresence = 1.0;

// None when Reduce Motion drops the curve (spatial curves), else the curve.
std::optional<VellMotionCurve> animation(const VellMotionCurve& curve, bool reduceMotion);

// A new item arrived at the front and pushed the old first item to second place.
template <class T>
bool isPrepend(const std::optional<T>& previousFirst, const std::optional<T>& first,
               const std::optional<T>& second) {
    return previousFirst && first && second && !(*first == *previousFirst) &&
           *second == *previousFirst;
}
} // namespace VellMotion

// One animated change of a number: `from` at `start`, easing to `to` along `curve`, or jumping
// when there is no curve. Pure in time.
struct Transition {
    double from = 0;
    double to = 0;
    double start = 0;
    std::optional<VellMotionCurve> curve;

    static Transition still(double value) { return {value, value, 0, std::nullopt}; }
    double valueAt(double time) const;
    bool isSettled(double time) const;
    // Retargets from wherever the value is at `time`, so the change never jumps.
    Transition retargeted(double time, double newTarget, std::optional<VellMotionCurve> c) const;
};

} // namespace vell::design

namespace vell::design {

// Animates changes of a value but never the first appearance of a view: values set while the
// view is first displayed snap into place; once it has settled (one turn of the event loop
// after it appeared), later changes run on the curve, unless Reduce Motion drops it.
class SettledAnimation {
public:
    void settle() { hasSettled_ = true; }
    bool hasSettled() const { return hasSettled_; }
    std::optional<VellMotionCurve> animationFor(const VellMotionCurve& curve,
                                                bool reduceMotion) const {
        return hasSettled_ ? VellMotion::animation(curve, reduceMotion) : std::nullopt;
    }

private:
    bool hasSettled_ = false;
};

} // namespace vell::design

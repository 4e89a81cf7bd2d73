#include "VellDesign/Motion/Motion.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vell::design {

namespace {
// A CSS-style cubic Bézier timing curve from (0,0) to (1,1), solved for x by bisection.
double cubicBezier(double x1, double y1, double x2, double y2, double x) {
    auto at = [](double p1, double p2, double t) {
        const double u = 1 - t;
        return 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t;
    };
    double lo = 0, hi = 1, t = x;
    for (int i = 0; i < 40; ++i) {
        t = (lo + hi) / 2;
        (at(x1, x2, t) < x ? lo : hi) = t;
    }
    return at(y1, y2, t);
}
} // namespace

double VellMotionCurve::progress(double elapsed) const {
    if (elapsed <= 0) {
        return 0;
    }
    switch (kind) {
    case Kind::spring: {
        const double omega = 2 * std::numbers::pi / std::max(duration, 1e-6);
        const double zeta = dampingFraction;
        if (zeta >= 1) {
            return 1 - (1 + omega * elapsed) * std::exp(-omega * elapsed);
        }
        const double wd = omega * std::sqrt(1 - zeta * zeta);
        return 1 - std::exp(-zeta * omega * elapsed) *
                       (std::cos(wd * elapsed) + zeta * omega / wd * std::sin(wd * elapsed));
    }
    case Kind::easeOut:
        return elapsed >= duration ? 1 : cubicBezier(0, 0, 0.58, 1, elapsed / duration);
    case Kind::easeInOut:
        return elapsed >= duration ? 1 : cubicBezier(0.42, 0, 0.58, 1, elapsed / duration);
    }
    return 1;
}

double VellMotionCurve::settlingTime() const {
    // A critically damped spring is within 0.1 % of its target after about 1.5 responses.
    return kind == Kind::spring ? duration * 1.5 : duration;
}

std::optional<VellMotionCurve> VellMotion::animation(const VellMotionCurve& curve,
                                                     bool reduceMotion) {
    if (reduceMotion && curve.isSpatial) {
        return std::nullopt;
    }
    return curve;
}

double Transition::valueAt(double time) const {
    if (!curve || time >= start + curve->settlingTime()) {
        return to;
    }
    return from + (to - from) * curve->progress(time - start);
}

bool Transition::isSettled(double time) const {
    return !curve || time >= start + curve->settlingTime();
}

Transition Transition::retargeted(double time, double newTarget,
                                  std::optional<VellMotionCurve> c) const {
    return {valueAt(time), newTarget, time, c};
}

} // namespace vell::design

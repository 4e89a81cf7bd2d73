#pragma once
// Keeps transient status from flickering: a new value is shown only after a short delay, and
// once shown it stays at least a minimum time. Main thread only; the screen that shows the status
// owns the holder, and a timer that wakes after the holder is gone does nothing.

#include "VellDesign/Motion/Motion.hpp"
#include "VellDesign/Motion/Scheduler.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vell::design {

namespace PresenceSchedule {
// How long to wait before the shown value may follow the live one; none: apply now.
inline std::optional<double> wait(bool isPresent, bool isShown, std::optional<double> shownFor,
                                  double delay, double minimum) {
    if (isPresent) {
        return isShown ? std::nullopt : std::optional<double>(delay);
    }
    if (!isShown) {
        return std::nullopt;
    }
    const double shown = shownFor.value_or(minimum);
    return shown < minimum ? std::optional<double>(minimum - shown) : std::nullopt;
}
} // namespace PresenceSchedule

template <class T> class SettledPresence {
public:
    // Called after `shown` changed, with the curve the change animates with (none: at once).
    using Observer = std::function<void(const std::optional<T>& shown,
                                        std::optional<VellMotionCurve> animation)>;

    SettledPresence(
        Scheduler& scheduler, double delay, double minimum, bool waitsForFirstValue,
        std::function<bool()> reduceMotion = [] { return false; })
        : state_(std::make_shared<State>(
              State{scheduler, delay, minimum, waitsForFirstValue, std::move(reduceMotion)})) {}
    ~SettledPresence() { state_->pending.cancel(); }
    SettledPresence(const SettledPresence&) = delete;
    SettledPresence& operator=(const SettledPresence&) = delete;

    const std::optional<T>& shown() const { return state_->shown; }
    void observe(Observer observer) { state_->observer = std::move(observer); }

    void update(std::optional<T> value) {
        State& s = *state_;
        s.live = value;
        if (!s.hasReceived) {
            // The first value of a screen that opens mid-way is taken over at once.
            s.hasReceived = true;
            s.shownAt = value ? std::optional<double>(s.scheduler.now()) : std::nullopt;
            set(s, std::move(value), std::nullopt);
            return;
        }
        s.pending.cancel();
        s.pending = TimerHandle();
        std::optional<double> elapsed;
        if (s.shownAt) {
            elapsed = s.scheduler.now() - *s.shownAt;
        }
        const auto wait = PresenceSchedule::wait(value.has_value(), s.shown.has_value(), elapsed,
                                                 s.delay, s.minimum);
        if (!wait) {
            apply(s, value);
            return;
        }
        std::weak_ptr<State> weak = state_;
        s.pending = s.scheduler.after(*wait, [weak] {
            if (auto held = weak.lock()) {
                held->pending = TimerHandle();
                apply(*held, held->live);
            }
        });
    }

private:
    struct State {
        Scheduler& scheduler;
        double delay;
        double minimum;
        bool hasReceived;
        std::function<bool()> reduceMotion;
        std::optional<T> shown = std::nullopt;
        std::optional<T> live = std::nullopt;
        std::optional<double> shownAt = std::nullopt;
        TimerHandle pending = {};
        Observer observer = {};
    };

    static void set(State& s, std::optional<T> value, std::optional<VellMotionCurve> curve) {
        if (value == s.shown) {
            return; // an equal value notifies nobody
        }
        s.shown = std::move(value);
        if (s.observer) {
            s.observer(s.shown, curve);
        }
    }

    static void apply(State& s, const std::optional<T>& value) {
        const bool reduce = s.reduceMotion();
        if (!s.shown && value) {
            s.shownAt = s.scheduler.now();
            set(s, value, VellMotion::animation(VellMotion::standard, reduce));
        } else if (s.shown && !value) {
            s.shownAt = std::nullopt;
            set(s, std::nullopt, VellMotion::animation(VellMotion::exit, reduce));
        } else if (s.shown && value) {
            set(s, value, std::nullopt);
        }
    }

    std::shared_ptr<State> state_;
};

} // namespace vell::design

#include "VellDesign/Motion/Scheduler.hpp"

#include <algorithm>

namespace vell::design {

TimerHandle ManualScheduler::after(double seconds, std::function<void()> callback) {
    auto cancelled = std::make_shared<bool>(false);
    timers_.push_back(
        {now_ + std::max(seconds, 0.0), nextOrder_++, cancelled, std::move(callback)});
    return TimerHandle(cancelled);
}

void ManualScheduler::advance(double seconds) {
    const double target = now_ + seconds;
    for (;;) {
        auto due =
            std::min_element(timers_.begin(), timers_.end(), [](const auto& x, const auto& y) {
                return x.deadline != y.deadline ? x.deadline < y.deadline : x.order < y.order;
            });
        if (due == timers_.end() || due->deadline > target) {
            break;
        }
        Timer timer = std::move(*due);
        timers_.erase(due);
        now_ = std::max(now_, timer.deadline);
        if (!*timer.cancelled) {
            timer.callback();
        }
    }
    now_ = target;
}

std::size_t ManualScheduler::pendingCount() const {
    return static_cast<std::size_t>(
        std::count_if(timers_.begin(), timers_.end(), [](const auto& t) { return !*t.cancelled; }));
}

} // namespace vell::design

#pragma once
// Time and one-shot timers for view state (a confirmation that ends, a status that settles).
// Main thread only: callbacks run on the main thread, never inside `after`. Tests drive a
// ManualScheduler; the widgets use the Qt event loop's timers on the continuous clock.

#include <functional>
#include <memory>
#include <vector>

namespace vell::design {

// Cancels its timer when cancelled; dropping it leaves the timer running.
class TimerHandle {
public:
    TimerHandle() = default;
    explicit TimerHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
    void cancel() {
        if (cancelled_) {
            *cancelled_ = true;
        }
    }
    explicit operator bool() const { return cancelled_ != nullptr; }

private:
    std::shared_ptr<bool> cancelled_;
};

class Scheduler {
public:
    virtual ~Scheduler() = default;
    // Seconds on a monotonic clock that keeps counting through suspend.
    virtual double now() const = 0;
    virtual TimerHandle after(double seconds, std::function<void()> callback) = 0;
};

// Timers fired by hand, in deadline order, as the test advances time.
class ManualScheduler final : public Scheduler {
public:
    explicit ManualScheduler(double start = 0) : now_(start) {}
    double now() const override { return now_; }
    TimerHandle after(double seconds, std::function<void()> callback) override;
    // Moves time forward, firing every timer due on the way at its own deadline.
    void advance(double seconds);
    std::size_t pendingCount() const;

private:
    struct Timer {
        double deadline;
        std::size_t order;
        std::shared_ptr<bool> cancelled;
        std::function<void()> callback;
    };
    double now_;
    std::size_t nextOrder_ = 0;
    std::vector<Timer> timers_;
};

// The scheduler of the running Qt application (QTimer on the main thread).
Scheduler& applicationScheduler();

} // namespace vell::design

#include "VellCore/Concurrency/ManualClock.hpp"

#include "VellCore/Concurrency/SleeperQueue.hpp"

namespace vell {

ManualClock::ManualClock(double start) : sleepers_(std::make_unique<detail::SleeperQueue>(start)) {}

ManualClock::~ManualClock() = default;

double ManualClock::now() const {
    return sleepers_->now();
}

Task<void> ManualClock::sleepUntil(double deadline) {
    return sleepers_->sleepUntil(deadline, now());
}

void ManualClock::advance(double seconds) {
    if (seconds > 0) {
        sleepers_->advanceTo(now() + seconds);
    }
}

void ManualClock::advanceTo(double time) {
    sleepers_->advanceTo(time);
}

std::size_t ManualClock::sleeperCount() const {
    return sleepers_->size();
}

} // namespace vell

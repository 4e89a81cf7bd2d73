#include "VellCore/Models/SystemModelStoreClock.hpp"

#include <cmath>

namespace vell {

double SystemModelStoreClock::now() const {
    return SystemClock(SystemClock::Kind::wall).now();
}

Task<void> SystemModelStoreClock::sleepUntil(double deadline) {
    const double seconds = deadline - now();
    if (std::isnan(seconds) || seconds <= 0) {
        co_return;
    }
    SystemClock monotonic(SystemClock::Kind::monotonic);
    co_await monotonic.sleep(seconds);
}

} // namespace vell

#include "VellAudio/Capture/CaptureClock.hpp"

#include <ctime>

namespace vell::CaptureClock {

double hostSeconds() {
    timespec spec{};
    clock_gettime(CLOCK_MONOTONIC, &spec);
    return static_cast<double>(spec.tv_sec) + static_cast<double>(spec.tv_nsec) * 1e-9;
}

const Origin& origin() {
    static const Origin taken = [] {
        Origin result;
        result.date = Date::now();
        result.seconds = hostSeconds();
        return result;
    }();
    return taken;
}

Date date(double host) {
    const Origin& base = origin();
    return base.date.addingTimeInterval(host - base.seconds);
}

Date now() {
    const double host = hostSeconds(); // the host clock first, then the origin
    return date(host);
}

} // namespace vell::CaptureClock

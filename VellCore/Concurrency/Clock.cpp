#include "VellCore/Concurrency/Clock.hpp"

#include "VellCore/Concurrency/SleeperQueue.hpp"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <sys/timerfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace vell {
namespace {

// Seconds between 1970-01-01 and 2001-01-01, the reference date of the wall clock's readings.
constexpr double wallReferenceOffset = 978307200.0;

clockid_t clockIdentifier(SystemClock::Kind kind) {
    switch (kind) {
    case SystemClock::Kind::monotonic:
        return CLOCK_MONOTONIC;
    case SystemClock::Kind::continuous:
        return CLOCK_BOOTTIME;
    case SystemClock::Kind::wall:
        return CLOCK_REALTIME;
    }
    return CLOCK_MONOTONIC;
}

double offsetFor(SystemClock::Kind kind) {
    return kind == SystemClock::Kind::wall ? wallReferenceOffset : 0.0;
}

double readClock(SystemClock::Kind kind) {
    timespec time{};
    clock_gettime(clockIdentifier(kind), &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9 -
           offsetFor(kind);
}

// Wakes the sleepers of one clock kind: a thread blocked on a timerfd of that very clock, so a
// continuous sleep keeps counting through suspend and a wall sleep follows clock changes.
class TimerThread {
public:
    explicit TimerThread(SystemClock::Kind kind)
        : kind_(kind), fd_(timerfd_create(clockIdentifier(kind), TFD_CLOEXEC)),
          sleepers_(0, [this](const double* earliest) { arm(earliest); }) {
        if (fd_ < 0) {
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
        }
        std::thread([this] { run(); }).detach();
    }

    detail::SleeperQueue& sleepers() { return sleepers_; }

private:
    void arm(const double* earliest) {
        itimerspec spec{};
        if (earliest != nullptr && std::isfinite(*earliest)) {
            // An absolute time in the past fires at once; zero would disarm instead.
            const double at = std::clamp(*earliest + offsetFor(kind_), 1e-9, 1e15);
            spec.it_value.tv_sec = static_cast<time_t>(at);
            spec.it_value.tv_nsec = static_cast<long>((at - std::floor(at)) * 1e9);
        }
        timerfd_settime(fd_, TFD_TIMER_ABSTIME, &spec, nullptr);
    }

    void run() {
        for (;;) {
            std::uint64_t expirations = 0;
            if (read(fd_, &expirations, sizeof expirations) < 0) {
                continue; // interrupted; the timer is still armed
            }
            sleepers_.advanceTo(readClock(kind_));
        }
    }

    SystemClock::Kind kind_;
    int fd_;
    detail::SleeperQueue sleepers_;
};

// One per kind, started on first use and never destroyed: sleepers may still be waiting when
// the process exits.
detail::SleeperQueue& sleepersFor(SystemClock::Kind kind) {
    switch (kind) {
    case SystemClock::Kind::continuous: {
        static auto* timer = new TimerThread(kind);
        return timer->sleepers();
    }
    case SystemClock::Kind::wall: {
        static auto* timer = new TimerThread(kind);
        return timer->sleepers();
    }
    case SystemClock::Kind::monotonic:
        break;
    }
    static auto* timer = new TimerThread(SystemClock::Kind::monotonic);
    return timer->sleepers();
}

} // namespace

double SystemClock::now() const {
    return readClock(kind_);
}

Task<void> SystemClock::sleepUntil(double deadline) {
    return sleepersFor(kind_).sleepUntil(deadline, now());
}

} // namespace vell

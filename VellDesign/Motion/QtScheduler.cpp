#include "VellDesign/Motion/Scheduler.hpp"

#include "VellCore/Concurrency/Clock.hpp"

#include <QCoreApplication>
#include <QTimer>

#include <cmath>

namespace vell::design {

namespace {
class QtScheduler final : public Scheduler {
public:
    double now() const override { return clock_.now(); }
    TimerHandle after(double seconds, std::function<void()> callback) override {
        auto cancelled = std::make_shared<bool>(false);
        QTimer::singleShot(static_cast<int>(std::ceil(std::max(seconds, 0.0) * 1000)),
                           Qt::PreciseTimer, QCoreApplication::instance(),
                           [cancelled, callback = std::move(callback)] {
                               if (!*cancelled) {
                                   callback();
                               }
                           });
        return TimerHandle(cancelled);
    }

private:
    SystemClock clock_{SystemClock::Kind::continuous};
};
} // namespace

Scheduler& applicationScheduler() {
    static QtScheduler scheduler;
    return scheduler;
}

} // namespace vell::design

#include "VellMac/UI/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QEvent>

#include <memory>
#include <utility>

namespace vell {
namespace {

class JobEvent final : public QEvent {
public:
    explicit JobEvent(Executor::Job job) : QEvent(type()), job(std::move(job)) {}
    static QEvent::Type type() {
        static const auto registered = static_cast<QEvent::Type>(QEvent::registerEventType());
        return registered;
    }
    Executor::Job job;
};

class Receiver final : public QObject {
public:
    explicit Receiver(Executor* owner) : owner_(owner) {}

    bool event(QEvent* event) override {
        if (event->type() != JobEvent::type()) {
            return QObject::event(event);
        }
        auto job = std::move(static_cast<JobEvent*>(event)->job);
        detail::ExecutorScope scope(owner_);
        job();
        return true;
    }

private:
    Executor* owner_;
};

} // namespace

QtMainExecutor::QtMainExecutor() : receiver_(new Receiver(this)) {}

QtMainExecutor::~QtMainExecutor() {
    delete receiver_;
}

void QtMainExecutor::schedule(Job job) {
    // Posted events of one receiver are delivered in the order they were posted.
    QCoreApplication::postEvent(receiver_, new JobEvent(std::move(job)));
}

} // namespace vell

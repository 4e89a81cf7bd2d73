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

QtMainExecutor& QtMainExecutor::forProcess() {
    static auto* const executor = new QtMainExecutor;
    return *executor;
}

QtMainExecutor::~QtMainExecutor() {
    close();
}

void QtMainExecutor::close() {
    QObject* receiver = nullptr;
    {
        std::lock_guard lock(mutex_);
        std::swap(receiver, receiver_);
    }
    // Outside the lock: the queued jobs go with the receiver, and what they hold may schedule
    // again while it is destroyed (dropped then).
    delete receiver;
}

void QtMainExecutor::schedule(Job job) {
    {
        std::lock_guard lock(mutex_);
        if (receiver_ != nullptr) {
            // Posted events of one receiver are delivered in the order they were posted.
            QCoreApplication::postEvent(receiver_, new JobEvent(std::move(job)));
            return;
        }
    }
    // Closed: the job is dropped on return, outside the lock, for what it holds may schedule
    // again.
}

} // namespace vell

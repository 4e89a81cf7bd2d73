#pragma once

#include "VellCore/Concurrency/MainExecutor.hpp"

#include <QObject>

#include <atomic>

namespace vell {

// The main executor of the application: jobs run on the thread of the Qt event loop, one at a
// time and in order, as queued events of a private receiver. `schedule` from any thread. Jobs
// queued when the receiver goes (the event loop has ended) are dropped with it.
class QtMainExecutor final : public MainExecutor {
public:
    // Create on the Qt main thread, after the QCoreApplication.
    QtMainExecutor();
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void schedule(Job job) override;

private:
    QObject* receiver_;
};

} // namespace vell

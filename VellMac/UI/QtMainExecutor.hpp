#pragma once

#include "VellCore/Concurrency/MainExecutor.hpp"

#include <QObject>

#include <mutex>

namespace vell {

// The main executor of the application: jobs run on the thread of the Qt event loop, one at a
// time and in order, as queued events of a private receiver. `schedule` from any thread.
//
// Tasks outlive the event loop: a sleep still pending or a background check still running when
// the loop ends is woken later from a timer or pool thread and queued here. Once closed, the
// executor drops such jobs (with the ones still queued) instead of delivering them, so a
// program keeps it, closed, for as long as those threads run: the life of the process.
class QtMainExecutor final : public MainExecutor {
public:
    // Create on the Qt main thread, after the QCoreApplication.
    QtMainExecutor();
    // A program's own: made on first use (as above) and never destroyed. The program closes it
    // once the event loop has ended, before the QCoreApplication goes.
    static QtMainExecutor& forProcess();
    // Closes.
    ~QtMainExecutor() override;
    QtMainExecutor(const QtMainExecutor&) = delete;
    QtMainExecutor& operator=(const QtMainExecutor&) = delete;

    void schedule(Job job) override;

    // Drops the jobs still queued and every job scheduled from now on. Main thread, before the
    // QCoreApplication goes.
    void close();

private:
    std::mutex mutex_;
    QObject* receiver_;
};

} // namespace vell

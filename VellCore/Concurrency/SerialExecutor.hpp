#pragma once

#include "VellCore/Concurrency/Executor.hpp"

#include <memory>

namespace vell {

class ThreadPoolExecutor;

// Runs one job at a time, in the order scheduled, on top of another executor (by default the
// shared pool). An actor owns one. `schedule` from any thread. Must outlive the work on it:
// destroying it with jobs queued ends the process (see RuntimeCheck.hpp), so an actor's owner
// shuts the actor's work down first. A job still finishing on another thread is waited for.
class SerialExecutor final : public Executor {
public:
    SerialExecutor();
    explicit SerialExecutor(Executor& target);
    ~SerialExecutor() override;
    SerialExecutor(const SerialExecutor&) = delete;
    SerialExecutor& operator=(const SerialExecutor&) = delete;

    void schedule(Job job) override;

private:
    struct Core;
    std::shared_ptr<Core> core_;
};

} // namespace vell

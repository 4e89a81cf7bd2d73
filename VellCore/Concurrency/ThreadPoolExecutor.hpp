#pragma once

#include "VellCore/Concurrency/Executor.hpp"

#include <cstddef>
#include <memory>

namespace vell {

// Background work on a fixed set of threads. `schedule` from any thread; jobs run on the pool's
// threads in no guaranteed order. Destruction waits for the jobs running, then joins; it must
// not happen on one of the pool's own threads. Destroying it with jobs queued, or queuing one
// while it is being destroyed, ends the process (see RuntimeCheck.hpp).
class ThreadPoolExecutor final : public Executor {
public:
    // `threadCount` 0 sizes the pool to the machine (hardware threads, at least 2).
    explicit ThreadPoolExecutor(std::size_t threadCount = 0);
    ~ThreadPoolExecutor() override;
    ThreadPoolExecutor(const ThreadPoolExecutor&) = delete;
    ThreadPoolExecutor& operator=(const ThreadPoolExecutor&) = delete;

    void schedule(Job job) override;
    std::size_t threadCount() const noexcept;

private:
    struct Workers;
    std::unique_ptr<Workers> workers_;
};

// The process-wide pool for background computation, one thread per core. Never destroyed, so
// work still pending at exit cannot touch a destroyed pool. Nothing here waits: blocking work
// goes to `blockingWorkPool`.
ThreadPoolExecutor& sharedThreadPool();

// The process-wide pool for work that holds its thread while it waits or grinds: SQLite busy
// waits, fsync, a whole recognition pass. Apart from the compute pool, so such work never
// leaves computation without threads. Never destroyed.
ThreadPoolExecutor& blockingWorkPool();

} // namespace vell

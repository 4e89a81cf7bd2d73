#pragma once

#include "VellCore/Concurrency/Executor.hpp"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace vell {

// Background work on a fixed set of threads. `schedule` from any thread; jobs run on the pool's
// threads in no guaranteed order. Destruction runs the jobs still queued, then joins; it must
// not happen on one of the pool's own threads.
class ThreadPoolExecutor final : public Executor {
public:
    // `threadCount` 0 sizes the pool to the machine (hardware threads, at least 2).
    explicit ThreadPoolExecutor(std::size_t threadCount = 0);
    ~ThreadPoolExecutor() override;

    void schedule(Job job) override;
    std::size_t threadCount() const noexcept { return threads_.size(); }

private:
    void work();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

// The process-wide pool for background work. Never destroyed, so work still pending at exit
// cannot touch a destroyed pool.
ThreadPoolExecutor& sharedThreadPool();

} // namespace vell

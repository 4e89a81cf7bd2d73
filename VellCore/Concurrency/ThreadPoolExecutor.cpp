#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <algorithm>

namespace vell {

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threadCount) {
    if (threadCount == 0) {
        threadCount = std::max(2u, std::thread::hardware_concurrency());
    }
    threads_.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        threads_.emplace_back([this] { work(); });
    }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) {
        thread.join();
    }
}

void ThreadPoolExecutor::schedule(Job job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    wake_.notify_one();
}

void ThreadPoolExecutor::work() {
    detail::ExecutorScope scope(this);
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) {
                return; // stopping and drained
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        job();
        detail::currentPromise() = nullptr;
    }
}

ThreadPoolExecutor& sharedThreadPool() {
    static auto* pool = new ThreadPoolExecutor();
    return *pool;
}

} // namespace vell

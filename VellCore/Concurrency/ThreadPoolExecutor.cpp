#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include "VellCore/Concurrency/RuntimeCheck.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vell {
namespace {

void failIfQueued(std::size_t count, const char* state) {
    if (count > 0) {
        detail::runtimeInvariantFailed("a ThreadPoolExecutor " + std::string(state) + " with " +
                                       std::to_string(count) +
                                       " job(s) queued on it; its users must finish first");
    }
}

} // namespace

struct ThreadPoolExecutor::Workers {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Job> jobs;
    bool stopping = false;
    std::vector<std::thread> threads;

    void work(Executor* owner) {
        detail::ExecutorScope scope(owner);
        for (;;) {
            Job job;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [this] { return stopping || !jobs.empty(); });
                if (jobs.empty()) {
                    return; // stopping and drained
                }
                job = std::move(jobs.front());
                jobs.pop_front();
            }
            job();
            detail::currentPromise() = nullptr;
        }
    }
};

ThreadPoolExecutor::ThreadPoolExecutor(std::size_t threadCount)
    : workers_(std::make_unique<Workers>()) {
    if (threadCount == 0) {
        threadCount = std::max(2u, std::thread::hardware_concurrency());
    }
    workers_->threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) {
        workers_->threads.emplace_back([this] { workers_->work(this); });
    }
}

ThreadPoolExecutor::~ThreadPoolExecutor() {
    {
        std::lock_guard lock(workers_->mutex);
        failIfQueued(workers_->jobs.size(), "destroyed");
        workers_->stopping = true;
    }
    workers_->wake.notify_all();
    for (auto& thread : workers_->threads) {
        thread.join();
    }
}

void ThreadPoolExecutor::schedule(Job job) {
    // Notified under the lock: the job may run, finish the last task and let its owner destroy
    // this pool at once, and the destructor takes the lock before anything goes away.
    std::lock_guard lock(workers_->mutex);
    if (workers_->stopping) {
        failIfQueued(1, "being destroyed");
    }
    workers_->jobs.push_back(std::move(job));
    workers_->wake.notify_one();
}

std::size_t ThreadPoolExecutor::threadCount() const noexcept {
    return workers_->threads.size();
}

ThreadPoolExecutor& sharedThreadPool() {
    static auto* pool = new ThreadPoolExecutor();
    return *pool;
}

ThreadPoolExecutor& blockingWorkPool() {
    // Its threads mostly wait, so more of them than cores; at least four, so that the two
    // stores, a sync and a recognition pass never queue behind one another.
    static auto* pool = new ThreadPoolExecutor(std::max(4u, std::thread::hardware_concurrency()));
    return *pool;
}

} // namespace vell

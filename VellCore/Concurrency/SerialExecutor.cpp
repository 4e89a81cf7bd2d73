#include "VellCore/Concurrency/SerialExecutor.hpp"

#include "VellCore/Concurrency/RuntimeCheck.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace vell {

// Jobs run in batches on the target so one busy actor cannot hold a pool thread for ever.
static constexpr int batchSize = 64;

struct SerialExecutor::Core : std::enable_shared_from_this<Core> {
    explicit Core(Executor& t, SerialExecutor* o) : target(t), owner(o) {}

    void drain() {
        for (int i = 0; i < batchSize; ++i) {
            Job job;
            SerialExecutor* self = nullptr;
            {
                std::lock_guard lock(mutex);
                if (jobs.empty()) {
                    draining = false;
                    return;
                }
                job = std::move(jobs.front());
                jobs.pop_front();
                self = owner;
                runningOn = std::this_thread::get_id();
            }
            {
                detail::ExecutorScope scope(self);
                job();
                job = nullptr;
            }
            std::lock_guard lock(mutex);
            runningOn = {};
            idle.notify_all();
        }
        target.schedule([core = shared_from_this()] { core->drain(); });
    }

    Executor& target;
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool draining = false;
    std::thread::id runningOn; // the thread running a job; empty between jobs
    SerialExecutor* owner;
};

SerialExecutor::SerialExecutor() : SerialExecutor(sharedThreadPool()) {}

SerialExecutor::SerialExecutor(Executor& target) : core_(std::make_shared<Core>(target, this)) {}

SerialExecutor::~SerialExecutor() {
    std::unique_lock lock(core_->mutex);
    // A job finishing on another thread is usually the end of the very task whose completion
    // let the owner go: wait for it rather than pull the executor from under it. A job on this
    // thread is the one destroying its own executor; it must touch nothing of it afterwards.
    const auto self = std::this_thread::get_id();
    core_->idle.wait(
        lock, [&] { return core_->runningOn == std::thread::id() || core_->runningOn == self; });
    if (!core_->jobs.empty()) {
        detail::runtimeInvariantFailed(
            "a SerialExecutor was destroyed with " + std::to_string(core_->jobs.size()) +
            " job(s) queued on it; its owner must shut its work down first");
    }
    core_->owner = nullptr;
}

void SerialExecutor::schedule(Job job) {
    bool start = false;
    {
        std::lock_guard lock(core_->mutex);
        core_->jobs.push_back(std::move(job));
        start = !core_->draining;
        core_->draining = true;
    }
    if (start) {
        core_->target.schedule([core = core_] { core->drain(); });
    }
}

} // namespace vell

#include "VellCore/Concurrency/SerialExecutor.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

#include <deque>
#include <mutex>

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
            }
            detail::ExecutorScope scope(self);
            job();
        }
        target.schedule([core = shared_from_this()] { core->drain(); });
    }

    Executor& target;
    std::mutex mutex;
    std::deque<Job> jobs;
    bool draining = false;
    SerialExecutor* owner;
};

SerialExecutor::SerialExecutor() : SerialExecutor(sharedThreadPool()) {}

SerialExecutor::SerialExecutor(Executor& target) : core_(std::make_shared<Core>(target, this)) {}

SerialExecutor::~SerialExecutor() {
    std::lock_guard lock(core_->mutex);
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

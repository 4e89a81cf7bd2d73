#include "VellCore/Concurrency/ManualExecutor.hpp"

#include "VellCore/Concurrency/RuntimeCheck.hpp"

#include <string>

namespace vell {

ManualExecutor::~ManualExecutor() {
    std::lock_guard lock(mutex_);
    if (!jobs_.empty()) {
        detail::runtimeInvariantFailed("a ManualExecutor was destroyed with " +
                                       std::to_string(jobs_.size()) + " job(s) queued on it");
    }
}

void ManualExecutor::schedule(Job job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) {
            return false;
        }
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    detail::ExecutorScope scope(this);
    job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t count = 0;
    while (runOne()) {
        ++count;
    }
    return count;
}

std::size_t ManualExecutor::pendingCount() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

} // namespace vell

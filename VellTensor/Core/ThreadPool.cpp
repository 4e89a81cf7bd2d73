#include "VellTensor/Core/ThreadPool.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vell::tensor {

namespace {

thread_local bool insidePool = false;

class Pool {
public:
    Pool() {
        const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
        workerCount_ = static_cast<int>(hardware) - 1;
        active_ = static_cast<int>(hardware);
        for (int i = 0; i < workerCount_; ++i) {
            workers_.emplace_back([this, i] { work(i); });
        }
    }

    ~Pool() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        for (auto& worker : workers_) {
            worker.join();
        }
    }

    void setActive(int threads) {
        active_ = std::clamp(threads, 1, workerCount_ + 1);
    }
    int active() const { return active_; }

    void run(std::int64_t count, std::int64_t grain,
             const std::function<void(std::int64_t, std::int64_t)>& body) {
        if (count <= 0) {
            return;
        }
        grain = std::max<std::int64_t>(grain, 1);
        // A few pieces per thread, taken in turn: a thread slowed by other work on the machine
        // takes fewer pieces instead of holding everyone up at the end.
        const int threads = active_;
        const std::int64_t pieces = std::min<std::int64_t>(std::int64_t(threads) * 4, (count + grain - 1) / grain);
        std::unique_lock busy(dispatch_, std::try_to_lock);
        if (threads <= 1 || pieces <= 1 || insidePool || !busy.owns_lock()) {
            body(0, count);
            return;
        }
        Job job;
        job.body = &body;
        job.count = count;
        job.pieces = pieces;
        {
            std::lock_guard lock(mutex_);
            job_ = &job;
            helpers_ = static_cast<int>(std::min<std::int64_t>(pieces, threads)) - 1;
            ++generation_;
        }
        wake_.notify_all();
        insidePool = true;
        runPieces(job);
        insidePool = false;
        {
            std::unique_lock lock(mutex_);
            done_.wait(lock, [&] { return job.finished == job.pieces && running_ == 0; });
            job_ = nullptr;
            helpers_ = 0; // workers that did not wake in time must not pick up a finished job
        }
        if (job.error) {
            std::rethrow_exception(job.error);
        }
    }

private:
    struct Job {
        const std::function<void(std::int64_t, std::int64_t)>* body = nullptr;
        std::int64_t count = 0;
        std::int64_t pieces = 0;
        std::atomic<std::int64_t> next{0};
        std::int64_t finished = 0; // guarded by the pool mutex
        std::exception_ptr error;  // guarded by the pool mutex
    };

    void runPieces(Job& job) {
        for (;;) {
            const std::int64_t piece = job.next.fetch_add(1);
            if (piece >= job.pieces) {
                return;
            }
            const std::int64_t begin = job.count * piece / job.pieces;
            const std::int64_t end = job.count * (piece + 1) / job.pieces;
            std::exception_ptr error;
            try {
                (*job.body)(begin, end);
            } catch (...) {
                error = std::current_exception();
            }
            std::lock_guard lock(mutex_);
            if (error && !job.error) {
                job.error = error;
            }
            if (++job.finished == job.pieces) {
                done_.notify_all();
            }
        }
    }

    void work(int) {
        insidePool = true;
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || (generation_ != seen && helpers_ > 0); });
            if (stopping_) {
                return;
            }
            seen = generation_;
            --helpers_;
            Job* job = job_;
            ++running_;
            lock.unlock();
            runPieces(*job);
            lock.lock();
            if (--running_ == 0) {
                done_.notify_all();
            }
        }
    }

    int workerCount_ = 0;
    std::atomic<int> active_{1};
    std::vector<std::thread> workers_;
    std::mutex dispatch_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    Job* job_ = nullptr;
    int helpers_ = 0;
    int running_ = 0;
    std::uint64_t generation_ = 0;
    bool stopping_ = false;
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

void parallel_for(std::int64_t count, std::int64_t grain,
                  const std::function<void(std::int64_t, std::int64_t)>& body) {
    pool().run(count, grain, body);
}

void set_num_threads(int threads) { pool().setActive(threads); }
int get_num_threads() { return pool().active(); }

} // namespace vell::tensor

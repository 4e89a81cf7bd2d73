#include "VellTensor/Core/ThreadPool.hpp"

#include "VellTensor/Core/CpuBudget.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace vell::tensor {

namespace {

thread_local bool insidePool = false;

// A decode step is hundreds of small kernels back to back, each split over the pool. A futex
// sleep and wake-up per kernel, or workers queueing on one mutex to pick a job up, would cost
// more than most of those kernels take; so jobs are handed out through atomics, and idle threads
// look for the next job for a short while before they sleep.
class Pool {
public:
    Pool() {
        const int threads = threadsFor(currentCpuBudget());
        workerCount_ = threads - 1;
        active_ = threads;
        for (int i = 0; i < workerCount_; ++i) {
            workers_.emplace_back([this] { work(); });
        }
    }

    ~Pool() {
        stopping_ = true;
        wakeSleepers();
        for (auto& worker : workers_) {
            worker.join();
        }
    }

    void setActive(int threads) { active_ = std::clamp(threads, 1, workerCount_ + 1); }
    int active() const { return active_; }

    void run(std::int64_t count, std::int64_t grain, const RangeBody& body) {
        if (count <= 0) {
            return;
        }
        grain = std::max<std::int64_t>(grain, 1);
        // Pieces are taken in turn, each a share of what is left (and a whole number of grains):
        // large ones first, then smaller and smaller, so that a thread slowed by other work on
        // the machine takes less, and the threads finish close together.
        const int threads = active_;
        const std::int64_t pieces =
            std::min<std::int64_t>(std::int64_t(threads) * 4, (count + grain - 1) / grain);
        // A call from inside a job runs serially before it ever tries the dispatch lock: its own
        // thread may hold that lock already, and trying a std::mutex one holds is undefined.
        if (threads <= 1 || pieces <= 1 || insidePool) {
            body(0, count);
            return;
        }
        std::unique_lock busy(dispatch_, std::try_to_lock);
        if (!busy.owns_lock()) {
            body(0, count);
            return;
        }
        Job job;
        job.body = &body;
        job.count = count;
        job.grain = grain;
        job.share = 2 * threads;
        // The job and its helper slots are in place before the new generation announces them.
        job_.store(&job);
        helpers_.store(static_cast<int>(std::min<std::int64_t>(pieces, threads)) - 1);
        generation_.fetch_add(1);
        wakeSleepers();
        insidePool = true;
        runPieces(job);
        insidePool = false;
        // No helper may join once every piece is taken; then wait for those that joined.
        helpers_.store(0);
        const auto idle = [&] { return running_.load() == 0; };
        if (!spinUntil(idle)) {
            std::unique_lock lock(mutex_);
            callerWaiting_ = true;
            done_.wait(lock, idle);
            callerWaiting_ = false;
        }
        job_.store(nullptr);
        if (job.error) {
            std::rethrow_exception(job.error);
        }
    }

private:
    struct Job {
        const RangeBody* body = nullptr;
        std::int64_t count = 0;
        std::int64_t grain = 1;
        std::int64_t share = 1; // a piece is what is left divided by this, at least a grain
        std::atomic<std::int64_t> next{0}; // the first index not yet taken
        std::exception_ptr error;          // guarded by the pool mutex
    };

    // Waits a short while without sleeping; returns whether `ready` came true.
    template <typename Ready> static bool spinUntil(const Ready& ready) {
        const auto deadline = std::chrono::steady_clock::now() + kSpinTime;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (ready())
                    return true;
#if defined(__x86_64__)
                __builtin_ia32_pause();
#endif
            }
            if (std::chrono::steady_clock::now() >= deadline)
                return false;
        }
    }

    static constexpr std::chrono::microseconds kSpinTime{100};

    void wakeSleepers() {
        // A sleeper counts itself before it checks the generation under the mutex, so either it
        // sees the new generation or it is counted here and woken.
        if (sleepers_.load() == 0) {
            return;
        }
        { std::lock_guard lock(mutex_); }
        wake_.notify_all();
    }

    void runPieces(Job& job) {
        for (;;) {
            std::int64_t begin = job.next.load();
            std::int64_t size = 0;
            do {
                const std::int64_t left = job.count - begin;
                if (left <= 0) {
                    return;
                }
                size = std::min(left, (std::max(job.grain, left / job.share) + job.grain - 1) /
                                          job.grain * job.grain);
            } while (!job.next.compare_exchange_weak(begin, begin + size));
            try {
                (*job.body)(begin, begin + size);
            } catch (...) {
                std::lock_guard lock(mutex_);
                if (!job.error) {
                    job.error = std::current_exception();
                }
            }
        }
    }

    // Joins the announced job when it still has a helper slot. Counting itself as running
    // before it takes the slot keeps the job alive: its caller closes the slots first and then
    // waits for the running count to drop to zero.
    void help() {
        running_.fetch_add(1);
        int slots = helpers_.load();
        while (slots > 0 && !helpers_.compare_exchange_weak(slots, slots - 1)) {
        }
        if (slots > 0) {
            runPieces(*job_.load());
        }
        if (running_.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex_);
            if (callerWaiting_) {
                done_.notify_all();
            }
        }
    }

    void work() {
        insidePool = true;
        std::uint64_t seen = 0;
        for (;;) {
            const auto announced = [&] { return generation_.load() != seen || stopping_.load(); };
            if (!spinUntil(announced)) {
                sleepers_.fetch_add(1);
                {
                    std::unique_lock lock(mutex_);
                    wake_.wait(lock, announced);
                }
                sleepers_.fetch_sub(1);
            }
            if (stopping_) {
                return;
            }
            seen = generation_.load();
            help();
        }
    }

    int workerCount_ = 0;
    std::atomic<int> active_{1};
    std::vector<std::thread> workers_;
    std::mutex dispatch_;          // one caller at a time hands out jobs
    std::mutex mutex_;             // sleeping and waking, job errors
    std::condition_variable wake_; // sleeping workers
    std::condition_variable done_; // a caller waiting for its helpers
    std::atomic<Job*> job_{nullptr};
    std::atomic<int> helpers_{0}; // helper slots left in the current job
    std::atomic<int> running_{0}; // workers inside help()
    std::atomic<int> sleepers_{0};
    std::atomic<std::uint64_t> generation_{0};
    std::atomic<bool> stopping_{false};
    bool callerWaiting_ = false; // guarded by mutex_
};

Pool& pool() {
    static Pool instance;
    return instance;
}

} // namespace

void parallel_for(std::int64_t count, std::int64_t grain, RangeBody body) {
    pool().run(count, grain, body);
}

void set_num_threads(int threads) {
    pool().setActive(threads);
}
int get_num_threads() {
    return pool().active();
}

} // namespace vell::tensor

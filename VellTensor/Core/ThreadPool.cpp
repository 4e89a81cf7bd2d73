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

constexpr std::chrono::microseconds kSpinTime{100};

// Waits a short while without sleeping; returns whether `ready` came true.
// After `yieldAfter` it gives the processor up between looks: what it waits for may be a thread
// that is waiting for this very processor, when the machine has more threads than processors.
template <typename Ready>
bool spinUntil(const Ready& ready,
               std::chrono::microseconds yieldAfter = std::chrono::microseconds::max()) {
    const auto start = std::chrono::steady_clock::now();
    const auto deadline = start + kSpinTime;
    const auto yielding = yieldAfter < kSpinTime ? start + yieldAfter : deadline;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (ready())
                return true;
#if defined(__x86_64__)
            __builtin_ia32_pause();
#endif
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        if (now >= yielding)
            std::this_thread::yield();
    }
}

void runMember(const TeamBody& body, Team& team) noexcept {
    body(team);
}

} // namespace

// What the members of one team share; each on its own cache line, as every member writes them.
struct Team::Shared {
    int size = 1;
    // The stage under way (high 32 bits) and its next piece (low 32 bits), taken by
    // compare-and-swap: a member held up since it read the stage can never take a piece of a
    // later stage by mistake.
    alignas(64) std::atomic<std::uint64_t> next{0};
    alignas(64) std::atomic<std::int64_t> done{0}; // pieces of the stage finished
    alignas(64) std::atomic<std::uint32_t> stage{0};
    std::atomic<int> sleepers{0};
};

int Team::size() const noexcept {
    return shared_.size;
}

std::int64_t Team::take(std::int64_t pieces) noexcept {
    std::uint64_t next = shared_.next.load(std::memory_order_acquire);
    for (;;) {
        if ((next >> 32) != stage_ || std::int64_t(next & 0xffffffffu) >= pieces)
            return -1;
        if (shared_.next.compare_exchange_weak(next, next + 1, std::memory_order_acq_rel))
            return std::int64_t(next & 0xffffffffu);
    }
}

Team::Range Team::take(std::int64_t count, std::int64_t members, std::int64_t multiple,
                       std::int64_t smallest) noexcept {
    std::uint64_t next = shared_.next.load(std::memory_order_acquire);
    for (;;) {
        const auto at = std::int64_t(next & 0xffffffffu);
        if ((next >> 32) != stage_ || at >= count)
            return {};
        const std::int64_t wanted =
            roundUp((count - at + 2 * members - 1) / (2 * members), multiple);
        const std::int64_t end = std::min(count, at + std::max(wanted, smallest));
        if (shared_.next.compare_exchange_weak(next,
                                               (std::uint64_t(stage_) << 32) | std::uint64_t(end),
                                               std::memory_order_acq_rel))
            return {at, end};
    }
}

void Team::finish(std::int64_t pieces) noexcept {
    finish(1, pieces);
}

void Team::finish(std::int64_t amount, std::int64_t total) noexcept {
    if (shared_.done.fetch_add(amount, std::memory_order_acq_rel) + amount != total)
        return;
    // The last piece: open the next stage.
    shared_.done.store(0, std::memory_order_relaxed);
    shared_.next.store(std::uint64_t(stage_ + 1) << 32, std::memory_order_release);
    shared_.stage.store(stage_ + 1);
    if (shared_.sleepers.load() > 0)
        shared_.stage.notify_all();
}

void Team::await() noexcept {
    Shared& s = shared_;
    const std::uint32_t target = ++stage_;
    const auto reached = [&] {
        return std::int32_t(s.stage.load(std::memory_order_acquire) - target) >= 0;
    };
    // Stages are short, so a member that has to wait for one is usually waiting for a member that
    // was held up, often by this very processor: it soon starts giving the processor up.
    if (spinUntil(reached, std::chrono::microseconds(10)))
        return;
    // A sleeper counts itself before it looks at the stage again, so the member that opens the
    // stage either sees it counted and wakes it, or it sees the new stage.
    s.sleepers.fetch_add(1);
    for (std::uint32_t seen = s.stage.load(); std::int32_t(seen - target) < 0;
         seen = s.stage.load())
        s.stage.wait(seen);
    s.sleepers.fetch_sub(1);
}

namespace {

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
        waitForHelpers([&] { return running_.load() == 0; });
        job_.store(nullptr);
        if (job.error) {
            std::rethrow_exception(job.error);
        }
    }

    void runTeam(const TeamBody& body) {
        Team::Shared shared;
        const int threads = active_;
        std::unique_lock busy(dispatch_, std::defer_lock);
        if (threads > 1 && !insidePool)
            busy.try_lock();
        if (!busy.owns_lock()) {
            Team alone(shared);
            runMember(body, alone);
            return;
        }
        shared.size = threads;
        Job job;
        job.team = &body;
        job.shared = &shared;
        job_.store(&job);
        helpers_.store(threads - 1);
        generation_.fetch_add(1);
        wakeSleepers();
        insidePool = true;
        Team caller(shared);
        runMember(body, caller);
        insidePool = false;
        // The work is done once the caller's body returns; no member may join any more, and
        // those that did must leave before the shared state on this stack goes.
        helpers_.store(0);
        waitForHelpers([&] { return running_.load() == 0; });
        job_.store(nullptr);
    }

private:
    struct Job {
        const TeamBody* team = nullptr; // a team's body instead of ranges
        Team::Shared* shared = nullptr;
        const RangeBody* body = nullptr;
        std::int64_t count = 0;
        std::int64_t grain = 1;
        std::int64_t share = 1; // a piece is what is left divided by this, at least a grain
        std::atomic<std::int64_t> next{0}; // the first index not yet taken
        std::exception_ptr error;          // guarded by the pool mutex
    };

    template <typename Idle> void waitForHelpers(const Idle& idle) {
        if (!spinUntil(idle)) {
            std::unique_lock lock(mutex_);
            callerWaiting_ = true;
            done_.wait(lock, idle);
            callerWaiting_ = false;
        }
    }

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
            Job& job = *job_.load();
            if (job.team != nullptr) {
                Team member(*job.shared);
                runMember(*job.team, member);
            } else {
                runPieces(job);
            }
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

void run_team(TeamBody body) noexcept {
    pool().runTeam(body);
}

void set_num_threads(int threads) {
    pool().setActive(threads);
}
int get_num_threads() {
    return pool().active();
}

} // namespace vell::tensor

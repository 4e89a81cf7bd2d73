// Lifetimes held by the runtime: executors that die with work on them, tasks awaited twice and
// coroutines woken on a foreign thread end the process with a clear message; actors' tasks are
// cancelled and awaited by their TaskScope; a coroutine woken by a plain thread goes back to
// its executor.

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/TaskScope.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vell {
namespace {

// Resumes the awaiting coroutine on a thread of its own, as a careless platform callback would.
struct ResumedOnAPlainThread {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) const {
        std::thread([handle] { handle.resume(); }).detach();
    }
    void await_resume() const noexcept {}
};

TEST(RuntimeLifetimeDeathTest, BrokenLifetimesEndTheProcessWithTheirReason) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct Case {
        const char* name;
        std::function<void()> breakRule;
        const char* message;
    };
    const std::vector<Case> cases{
        {"manual executor with a job queued",
         [] {
             ManualExecutor main;
             main.schedule([] {});
         },
         "a ManualExecutor was destroyed with 1 job"},
        {"serial executor with jobs queued",
         [] {
             ManualExecutor pool;
             {
                 SerialExecutor actor(pool);
                 actor.schedule([] {});
                 actor.schedule([] {});
             }
         },
         "a SerialExecutor was destroyed with 2 job"},
        {"thread pool with a job queued",
         [] {
             std::promise<void> never;
             auto blocked = never.get_future().share();
             ThreadPoolExecutor pool(1);
             pool.schedule([blocked] { blocked.wait(); });
             pool.schedule([] {});
             pool.schedule([] {});
         },
         "a ThreadPoolExecutor destroyed with [23] job"},
        {"task scope with a task running",
         [] {
             ManualExecutor main;
             OneShot<> never;
             TaskScope tasks;
             auto handle = tasks.spawn(main, [never]() -> Task<void> { co_await never.value(); });
             main.runUntilIdle();
         },
         "a TaskScope was destroyed with 1 task"},
        {"task awaited twice",
         [] {
             ManualExecutor main;
             auto handle = spawn(main, []() -> Task<void> {
                 auto once = []() -> Task<int> { co_return 1; }();
                 co_await std::move(once);
                 co_await std::move(once);
             });
             main.runUntilIdle();
         },
         "a Task was awaited a second time"},
        {"coroutine resumed on a plain thread",
         [] {
             ManualExecutor main;
             auto handle = spawn(main, []() -> Task<void> {
                 ResumedOnAPlainThread awaiter;
                 co_await awaiter;
             });
             main.runUntilIdle();
             blockingWait(handle);
         },
         "resumed on a thread that is no executor's"},
    };
    for (const Case& c : cases) {
        EXPECT_DEATH(c.breakRule(), c.message) << c.name;
    }
}

// An actor in the house shape with work of its own: a watcher that runs until cancelled, and a
// finisher that ignores cancellation and ends only when released.
class Watcher {
public:
    explicit Watcher(Executor& target) : executor_(target) {}

    void start(OneShot<> release) {
        tasks_.spawn(executor_, [this]() -> Task<void> {
            OneShot<> never;
            co_await never.value(); // until cancelled
            ++ended_;
        });
        tasks_.spawn(executor_, [this, release]() -> Task<void> {
            try {
                co_await release.value();
            } catch (const CancellationError&) {
            }
            co_await resumeOn(executor_);
            ++ended_;
        });
    }
    Task<void> shutdown() { co_await tasks_.shutdown(); }
    std::size_t running() const { return tasks_.runningCount(); }

private:
    SerialExecutor executor_;
    TaskScope tasks_;
    int ended_ = 0;
};

TEST(TaskScope, ShutdownCancelsAndAwaitsEveryTaskThenRefusesNewOnes) {
    ManualExecutor main;
    ManualExecutor pool;
    OneShot<> release;
    auto watcher = std::make_unique<Watcher>(pool);
    watcher->start(release);
    pool.runUntilIdle();
    EXPECT_EQ(watcher->running(), 2u);

    auto shutdown = spawn(main, watcher->shutdown());
    main.runUntilIdle();
    pool.runUntilIdle();
    main.runUntilIdle();
    // The watcher has ended; the finisher was cancelled while waiting, so it ends too.
    EXPECT_EQ(watcher->running(), 0u);
    EXPECT_TRUE(shutdown.isDone());
    EXPECT_NO_THROW(shutdown.result());
    watcher.reset(); // nothing left on its executor or in its scope

    TaskScope closed;
    auto again = spawn(main, closed.shutdown()); // nothing running: returns at once
    main.runUntilIdle();
    EXPECT_TRUE(again.isDone());
    EXPECT_THROW(closed.spawn(main, []() -> Task<void> { co_return; }), CancellationError);
}

TEST(TaskScope, ShutdownWaitsForATaskThatIgnoresCancellation) {
    ManualExecutor main;
    OneShot<> release;
    TaskScope tasks;
    bool ended = false;
    auto stubborn = tasks.spawn(main, [&, release]() -> Task<void> {
        while (!release.isResolved()) {
            co_await yieldNow();
        }
        ended = true;
    });
    auto shutdown = spawn(main, tasks.shutdown());
    for (int i = 0; i < 5; ++i) {
        main.runOne();
    }
    EXPECT_FALSE(shutdown.isDone());
    release.resolve();
    main.runUntilIdle();
    EXPECT_TRUE(ended);
    EXPECT_TRUE(shutdown.isDone());
}

// A wake-up a plain thread performs on a coroutine suspended on `main`.
struct ForeignWake {
    const char* name;
    // Suspends the coroutine; may throw (cancellation).
    std::function<Task<void>()> wait;
    std::function<void(TaskHandle<void>&)> wake;
};

TEST(ForeignThreadWake, TheCoroutineContinuesOnItsExecutorAndTheThreadKeepsNoTask) {
    OneShot<> ready;
    OneShot<> neverResolved;
    auto [stream, continuation] = AsyncStream<int>::make();
    ManualClock clock;
    const std::vector<ForeignWake> wakes{
        {"one-shot resolved", [&]() -> Task<void> { co_await ready.value(); },
         [&](auto&) { ready.resolve(); }},
        {"cancelled", [&]() -> Task<void> { co_await neverResolved.value(); },
         [](auto& task) { task.cancel(); }},
        {"stream element", [&]() -> Task<void> { (void)co_await stream.next(); },
         [&](auto&) { continuation.yield(1); }},
        {"clock advanced", [&] { return clock.sleep(5); }, [&](auto&) { clock.advance(5); }},
    };
    for (const ForeignWake& wake : wakes) {
        ManualExecutor main;
        std::vector<std::string> trace;
        auto task = spawn(main, [&]() -> Task<void> {
            try {
                co_await wake.wait();
            } catch (const CancellationError&) {
            }
            trace.push_back(main.isCurrent() ? "on main" : "elsewhere");
        });
        main.runUntilIdle();
        ASSERT_TRUE(trace.empty()) << wake.name;

        bool threadHadNoTask = false;
        std::thread foreign([&] {
            wake.wake(task);
            threadHadNoTask = currentExecutor() == nullptr && !isCancelled() &&
                              currentCancellationToken() == CancellationToken();
        });
        foreign.join();
        EXPECT_TRUE(threadHadNoTask) << wake.name;
        EXPECT_TRUE(trace.empty()) << wake.name << ": ran on the waking thread";
        main.runUntilIdle();
        EXPECT_EQ(trace, std::vector<std::string>{"on main"}) << wake.name;
        EXPECT_TRUE(task.isDone()) << wake.name;
    }
}

} // namespace
} // namespace vell

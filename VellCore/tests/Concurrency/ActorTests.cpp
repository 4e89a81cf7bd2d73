#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {
namespace {

// An actor in the house shape: one serial executor, every async member hops onto it first and
// re-checks its state after each await, because other calls may have run in between.
class SeatBooking {
public:
    SeatBooking(Executor& pool, Clock& clock, int seats)
        : executor_(pool), clock_(clock), seats_(seats) {}

    Task<bool> book(std::string who, std::vector<std::string>& trace) {
        co_await resumeOn(executor_);
        if (seats_ == 0) {
            co_return false;
        }
        trace.push_back(who + " checks the payment");
        co_await clock_.sleep(1); // others may book here
        trace.push_back(who + " resumes on the actor: " + (executor_.isCurrent() ? "yes" : "no"));
        if (seats_ == 0) { // re-checked: the seat may be gone
            co_return false;
        }
        --seats_;
        co_return true;
    }

private:
    SerialExecutor executor_;
    Clock& clock_;
    int seats_;
};

TEST(Actor, OtherCallsRunWhileOneAwaitsAndStateIsRecheckedAfter) {
    ManualExecutor pool;
    ManualClock clock;
    SeatBooking booking(pool, clock, 1);
    std::vector<std::string> trace;
    auto ann = spawn(pool, booking.book("ann", trace));
    auto bob = spawn(pool, booking.book("bob", trace));
    pool.runUntilIdle();
    // Both got in before either finished: the actor is re-entrant at the sleep.
    EXPECT_EQ(trace,
              (std::vector<std::string>{"ann checks the payment", "bob checks the payment"}));
    clock.advance(1);
    pool.runUntilIdle();
    EXPECT_TRUE(ann.result());
    EXPECT_FALSE(bob.result()); // the re-check saw the seat taken
    EXPECT_EQ(trace[2], "ann resumes on the actor: yes");
    EXPECT_EQ(trace[3], "bob resumes on the actor: yes");
}

// A main-thread controller that starts a search per keystroke. Each run is tagged with a
// generation; a completion that is not the latest is dropped even if it arrives (its work
// ignored cancellation), so the screen never shows an older query's results.
class SearchController {
public:
    SearchController(Executor& main, Clock& clock) : main_(main), clock_(clock) {}

    void search(std::string query, double latency, bool honoursCancellation) {
        const std::uint64_t generation = ++generation_;
        running_.cancel();
        running_ = spawn(main_, [=, this]() -> Task<void> {
            std::string found = co_await lookUp(query, latency, honoursCancellation);
            if (generation != generation_) {
                ++dropped;
                co_return;
            }
            shown = found;
        });
    }

    std::optional<std::string> shown;
    int dropped = 0;

private:
    Task<std::string> lookUp(std::string query, double latency, bool honoursCancellation) {
        if (honoursCancellation) {
            co_await clock_.sleep(latency);
        } else {
            // Work that cannot be interrupted: a spawned task ignores our cancellation.
            co_await spawn(main_, clock_.sleep(latency)).value();
        }
        co_return "results for " + query;
    }

    Executor& main_;
    Clock& clock_;
    std::uint64_t generation_ = 0;
    TaskHandle<void> running_;
};

TEST(Actor, StaleCompletionsAreDroppedByGeneration) {
    struct Case {
        bool honoursCancellation;
        int expectedDropped;
    };
    for (const Case& c : {Case{true, 0}, Case{false, 2}}) {
        ManualExecutor main;
        ManualClock clock;
        SearchController controller(main, clock);
        controller.search("v", 3, c.honoursCancellation);
        main.runUntilIdle();
        controller.search("ve", 2, c.honoursCancellation);
        main.runUntilIdle();
        controller.search("vel", 5, c.honoursCancellation);
        main.runUntilIdle();
        clock.advance(3); // the two older searches finish first
        main.runUntilIdle();
        EXPECT_FALSE(controller.shown.has_value());
        clock.advance(2);
        main.runUntilIdle();
        EXPECT_EQ(controller.shown, "results for vel");
        EXPECT_EQ(controller.dropped, c.expectedDropped);
    }
}

} // namespace
} // namespace vell

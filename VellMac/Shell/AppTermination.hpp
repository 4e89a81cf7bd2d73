#pragma once

// Quitting in two phases: the request defers its answer, stops the global shortcuts and runs one
// termination task that winds down command work, dictation and meeting capture and waits for
// the work that must not be cut off (a recording still starting, a note edit being written);
// only then is the quit let through. Each wait is bounded, so a task that never ends delays the
// quit by a few seconds and never holds it. Main thread.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace vell {

// What the termination task does, each step optional (an empty one is skipped).
struct TerminationSteps {
    std::function<void()> stopHotkeys;
    std::function<void()> markTerminating;
    // The start of a recording that may still be in progress, remembered before anything is
    // cancelled.
    std::function<std::optional<TaskHandle<void>>()> recordingStartupTask;
    // The launcher controller's shutdown (its socket server stops, its tasks end).
    std::function<Task<void>()> shutdownCommands;
    std::function<void()> cancelDictation;
    std::function<void()> cancelMeetingCapture;
    // The note edit being written, if any.
    std::function<std::optional<TaskHandle<void>>()> noteEditWrite;
    // Last: the long-lived services let their queued work finish and close (stores, model
    // availability).
    std::function<Task<void>()> shutdownServices;
    // Lets the quit through; called exactly once per termination.
    std::function<void()> reply;
};

class AppTermination {
public:
    enum class Reply { terminateNow, terminateLater };

    // `waitLimit`: the longest each awaited step may hold the quit, in seconds.
    AppTermination(MainExecutor& main, std::shared_ptr<Clock> clock, double waitLimit = 3);

    // The request to quit. Without an app model it answers at once; a second request while one
    // runs starts nothing new.
    Reply shouldTerminate(bool hasAppModel, TerminationSteps steps);
    bool isUnderWay() const { return static_cast<bool>(task_); }

private:
    static Task<void> terminate(MainExecutor& main, std::shared_ptr<Clock> clock, double waitLimit,
                                TerminationSteps steps);

    MainExecutor& main_;
    std::shared_ptr<Clock> clock_;
    double waitLimit_;
    TaskHandle<void> task_;
};

// Waits for `work` on `main`, at most `limit` seconds; true when it ended in time (its error or
// cancellation counts as ended). The work itself is not cancelled when the time runs out.
Task<bool> awaitBounded(MainExecutor& main, std::shared_ptr<Clock> clock, double limit,
                        std::function<Task<void>()> work);

} // namespace vell

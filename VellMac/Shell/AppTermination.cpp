#include "VellMac/Shell/AppTermination.hpp"

#include "VellCore/Concurrency/OneShot.hpp"

namespace vell {

namespace {

Task<void> awaitHandle(TaskHandle<void> handle) {
    co_await handle.value();
}

} // namespace

Task<bool> awaitBounded(MainExecutor& main, std::shared_ptr<Clock> clock, double limit,
                        std::function<Task<void>()> work) {
    OneShot<bool> outcome;
    auto finished = spawn(main, [outcome, work = std::move(work)]() -> Task<void> {
        try {
            co_await work();
        } catch (...) {
            // Only the end of the work matters here, not how it ended.
        }
        outcome.resolve(true);
    });
    auto timer = spawn(main, [outcome, clock, limit]() -> Task<void> {
        co_await clock->sleep(limit);
        outcome.resolve(false);
    });
    const bool inTime = co_await outcome.value();
    timer.cancel();
    co_return inTime;
}

AppTermination::AppTermination(MainExecutor& main, std::shared_ptr<Clock> clock, double waitLimit)
    : main_(main), clock_(std::move(clock)), waitLimit_(waitLimit) {}

AppTermination::Reply AppTermination::shouldTerminate(bool hasAppModel, TerminationSteps steps) {
    if (!hasAppModel) {
        return Reply::terminateNow;
    }
    if (task_) {
        return Reply::terminateLater;
    }
    if (steps.stopHotkeys) {
        steps.stopHotkeys();
    }
    task_ = spawn(main_, terminate(main_, clock_, waitLimit_, std::move(steps)));
    return Reply::terminateLater;
}

Task<void> AppTermination::terminate(MainExecutor& main, std::shared_ptr<Clock> clock,
                                     double waitLimit, TerminationSteps steps) {
    if (steps.markTerminating) {
        steps.markTerminating();
    }
    std::optional<TaskHandle<void>> recordingStart;
    if (steps.recordingStartupTask) {
        recordingStart = steps.recordingStartupTask();
    }
    if (steps.shutdownCommands) {
        co_await awaitBounded(main, clock, waitLimit, steps.shutdownCommands);
    }
    if (steps.cancelDictation) {
        steps.cancelDictation();
    }
    if (steps.cancelMeetingCapture) {
        steps.cancelMeetingCapture();
    }
    if (recordingStart && *recordingStart) {
        TaskHandle<void> handle = *recordingStart;
        std::function<Task<void>()> started = [handle] { return awaitHandle(handle); };
        co_await awaitBounded(main, clock, waitLimit, std::move(started));
    }
    std::optional<TaskHandle<void>> noteWrite;
    if (steps.noteEditWrite) {
        noteWrite = steps.noteEditWrite();
    }
    if (noteWrite && *noteWrite) {
        TaskHandle<void> handle = *noteWrite;
        std::function<Task<void>()> written = [handle] { return awaitHandle(handle); };
        co_await awaitBounded(main, clock, waitLimit, std::move(written));
    }
    if (steps.shutdownServices) {
        co_await awaitBounded(main, clock, waitLimit, steps.shutdownServices);
    }
    if (steps.reply) {
        steps.reply();
    }
}

} // namespace vell

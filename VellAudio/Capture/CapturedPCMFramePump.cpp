#include "VellAudio/Capture/CapturedPCMFramePump.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"

namespace vell {
namespace {

// One delivery: waits for the one before it, then hands the frame over. A handler failure stays
// inside the delivery; the chain goes on.
Task<void> deliver(std::optional<OneShot<void>> previous, CapturedPCMFramePump::Handler handler,
                   CapturedPCMFrame frame, OneShot<void> done) {
    if (previous) {
        co_await previous->value();
    }
    try {
        Task<void> delivery = handler(std::move(frame));
        co_await std::move(delivery);
    } catch (...) {
    }
    done.resolve();
}

} // namespace

CapturedPCMFramePump::CapturedPCMFramePump(Handler handler)
    : CapturedPCMFramePump(std::move(handler), sharedThreadPool()) {}

CapturedPCMFramePump::CapturedPCMFramePump(Handler handler, Executor& executor)
    : handler_(std::move(handler)), executor_(executor) {}

void CapturedPCMFramePump::submit(CapturedPCMFrame frame) {
    OneShot<void> done;
    std::optional<OneShot<void>> previous;
    {
        std::lock_guard guard(lock_);
        previous = tail_;
        tail_ = done;
    }
    spawn(executor_, deliver(std::move(previous), handler_, std::move(frame), done));
}

Task<void> CapturedPCMFramePump::drain() {
    std::optional<OneShot<void>> tail;
    {
        std::lock_guard guard(lock_);
        tail = tail_;
    }
    if (tail) {
        co_await tail->value();
    }
}

} // namespace vell

#pragma once

// Delivers frames to an asynchronous handler one at a time, in submission order. `submit` from
// any thread returns at once; deliveries run on the given executor (the shared pool by default).
// Nothing is dropped, coalesced or cancelled: dropping the pump does not stop deliveries already
// queued, which run to their end.

#include "VellAudio/Capture/CapturedPCMFrame.hpp"
#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <functional>
#include <mutex>
#include <optional>

namespace vell {

class Executor;

class CapturedPCMFramePump {
public:
    // Thread-safe; called for one frame at a time.
    using Handler = std::function<Task<void>(CapturedPCMFrame)>;

    explicit CapturedPCMFramePump(Handler handler);
    CapturedPCMFramePump(Handler handler, Executor& executor);

    void submit(CapturedPCMFrame frame);
    // Returns once every frame submitted before the call was handed over and its handler returned.
    Task<void> drain();

private:
    std::mutex lock_;
    Handler handler_;
    Executor& executor_;
    std::optional<OneShot<void>> tail_;
};

} // namespace vell

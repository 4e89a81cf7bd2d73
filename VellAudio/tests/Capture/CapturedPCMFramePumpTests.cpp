#include "VellAudio/Capture/CapturedPCMFramePump.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace vell {
namespace {

TEST(CapturedPCMFramePump, DeliversInOrderEvenWhenTheFirstHandlerSuspends) {
    OneShot<void> releaseFirst;
    std::mutex mutex;
    std::vector<float> seen;
    int concurrent = 0;
    int maximumConcurrent = 0;
    CapturedPCMFramePump pump([&](CapturedPCMFrame frame) -> Task<void> {
        {
            std::lock_guard guard(mutex);
            maximumConcurrent = std::max(maximumConcurrent, ++concurrent);
        }
        if (frame.samples.front() == 1.0f) {
            co_await releaseFirst.value();
        }
        std::lock_guard guard(mutex);
        seen.push_back(frame.samples.front());
        --concurrent;
    });
    for (float value : {1.0f, 2.0f, 3.0f}) {
        pump.submit(CapturedPCMFrame{Date(0), 48000, {value}});
    }
    auto drained = spawn(sharedThreadPool(), pump.drain());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(drained.isDone());
    {
        std::lock_guard guard(mutex);
        EXPECT_TRUE(seen.empty());
    }
    releaseFirst.resolve();
    blockingWait(drained);
    std::lock_guard guard(mutex);
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(maximumConcurrent, 1);
}

TEST(CapturedPCMFramePump, DrainWithNothingSubmittedReturnsAtOnce) {
    CapturedPCMFramePump pump([](CapturedPCMFrame) -> Task<void> { co_return; });
    blockingWait(pump.drain());
}

} // namespace
} // namespace vell

#include "VellAudio/Capture/CapturedPCMFramePump.hpp"

#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace vell {
namespace {

TEST(CapturedPCMFramePump, DeliversInOrderEvenWhenTheFirstHandlerSuspends) {
    ManualExecutor main;
    OneShot<void> releaseFirst;
    std::vector<float> entered;
    std::vector<float> seen;
    int concurrent = 0;
    int maximumConcurrent = 0;
    CapturedPCMFramePump pump(
        [&](CapturedPCMFrame frame) -> Task<void> {
            entered.push_back(frame.samples.front());
            maximumConcurrent = std::max(maximumConcurrent, ++concurrent);
            if (frame.samples.front() == 1.0f) {
                co_await releaseFirst.value();
            }
            seen.push_back(frame.samples.front());
            --concurrent;
        },
        main);
    for (float value : {1.0f, 2.0f, 3.0f}) {
        pump.submit(CapturedPCMFrame{Date(0), 48000, {value}});
    }
    auto drained = spawn(main, pump.drain());
    main.runUntilIdle();
    // Everything that can run has run: the first handler waits, and the later frames wait for it.
    EXPECT_EQ(entered, std::vector<float>{1.0f});
    EXPECT_TRUE(seen.empty());
    EXPECT_FALSE(drained.isDone());

    releaseFirst.resolve();
    main.runUntilIdle();
    ASSERT_TRUE(drained.isDone());
    drained.result();
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 3.0f}));
    EXPECT_EQ(maximumConcurrent, 1);
}

TEST(CapturedPCMFramePump, DrainWaitsForTheFramesBeforeItAndAFailureDoesNotStopTheChain) {
    ManualExecutor main;
    std::vector<float> seen;
    CapturedPCMFramePump pump(
        [&](CapturedPCMFrame frame) -> Task<void> {
            seen.push_back(frame.samples.front());
            if (frame.samples.front() == 2.0f) {
                throw std::runtime_error("handler failed");
            }
            co_return;
        },
        main);

    // Nothing submitted: done at once, without a handler call.
    auto empty = spawn(main, pump.drain());
    main.runUntilIdle();
    ASSERT_TRUE(empty.isDone());
    empty.result();
    EXPECT_TRUE(seen.empty());

    // A drain covers the frames submitted before it, past a handler that failed.
    for (float value : {1.0f, 2.0f, 3.0f}) {
        pump.submit(CapturedPCMFrame{Date(0), 48000, {value}});
    }
    auto drained = spawn(main, pump.drain());
    main.runUntilIdle();
    ASSERT_TRUE(drained.isDone());
    drained.result();
    EXPECT_EQ(seen, (std::vector<float>{1.0f, 2.0f, 3.0f}));
}

} // namespace
} // namespace vell

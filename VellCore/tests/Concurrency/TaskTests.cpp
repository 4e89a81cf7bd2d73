#include "VellCore/Concurrency/ManualClock.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

Task<int> answer() { co_return 42; }

TEST(Task, SpawnedTaskRunsOnItsExecutor) {
    ManualExecutor main;
    auto handle = spawn(main, answer());
    EXPECT_FALSE(handle.isDone());
    main.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.result(), 42);
}

} // namespace
} // namespace vell

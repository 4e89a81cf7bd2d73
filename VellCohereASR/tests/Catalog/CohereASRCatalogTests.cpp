#include "VellCohereASR/Catalog/CohereRuntimeAccess.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellMLXRuntime/testing/TestRuntime.hpp"
#include "VellPlatform/testing/Memory/FakePhysicalMemory.hpp"

#include <gtest/gtest.h>

namespace vell {
namespace {

// A Cohere lease lowers the buffer-cache limit by the large-speech rule while it is held and
// restores it afterwards.
TEST(CohereRuntimeAccess, LeasesApplyTheLargeSpeechCacheLimit) {
    const std::tuple<std::uint64_t, std::int64_t, std::int64_t> rows[] = {
        {8ull << 30, std::int64_t{6} << 30, std::int64_t{2} << 30},
        {32ull << 30, std::int64_t{8} << 30, std::int64_t{4} << 30},
        {32ull << 30, std::int64_t{1} << 30, std::int64_t{1} << 30},
    };
    for (const auto& [memoryBytes, before, during] : rows) {
        testing::CountingBufferCache cache;
        cache.limit = before;
        platform::testing::FakePhysicalMemory memory{memoryBytes};
        MLXRuntimeCoordinator coordinator(sharedThreadPool(), cache, memory);
        testing::RuntimeDrain drain{coordinator};
        const auto access = CohereRuntimeAccess::on(coordinator);
        const auto lease = blockingWait(access.acquire());
        EXPECT_EQ(cache.limit.load(), during);
        lease.release(true);
        testing::waitForIdleRuntime(coordinator);
        EXPECT_EQ(cache.limit.load(), before);
        EXPECT_EQ(cache.clears.load(), 1);
    }
}

} // namespace
} // namespace vell

#include "VellCore/Concurrency/SingleProducerRing.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <thread>
#include <vector>

namespace vell {
namespace {

TEST(SingleProducerRing, WritesWhatFitsAndReadsInOrderAcrossTheWrap) {
    struct Step {
        int write;            // elements offered, numbered on from the last offered
        std::size_t written;  // how many fitted
        int read;             // elements asked for
        std::vector<int> got; // what came out
    };
    SingleProducerRing<int> ring(3); // rounds up to 4
    ASSERT_EQ(ring.capacity(), 4u);
    const std::vector<Step> steps{
        {3, 3, 2, {0, 1}},
        {4, 3, 5, {2, 3, 4, 5}},  // wraps; one of four offered does not fit
        {0, 0, 1, {}},            // empty
        {6, 4, 4, {7, 8, 9, 10}}, // 6 never fitted
    };
    int next = 0;
    for (const Step& step : steps) {
        std::vector<int> offered(step.write);
        std::iota(offered.begin(), offered.end(), next);
        const std::size_t written = ring.write(offered.data(), offered.size());
        EXPECT_EQ(written, step.written);
        next += step.write;
        std::vector<int> out(step.read);
        out.resize(ring.read(out.data(), out.size()));
        EXPECT_EQ(out, step.got);
    }
    EXPECT_EQ(ring.readable(), 0u);
    EXPECT_FALSE(ring.pop().has_value());
    EXPECT_TRUE(ring.push(42));
    EXPECT_EQ(ring.pop(), 42);
}

TEST(ConcurrencyStress, SingleProducerRingCarriesEverySampleInOrder) {
    constexpr int total = 200000;
    SingleProducerRing<int> ring(256);
    std::thread producer([&] {
        std::vector<int> chunk;
        for (int next = 0, size = 1; next < total; size = size % 97 + 1) {
            chunk.resize(std::min(size, total - next));
            std::iota(chunk.begin(), chunk.end(), next);
            next += static_cast<int>(ring.write(chunk.data(), chunk.size()));
        }
    });
    int expected = 0;
    bool inOrder = true;
    std::vector<int> out(61);
    while (expected < total) {
        const std::size_t n = ring.read(out.data(), out.size());
        for (std::size_t i = 0; i < n; ++i) {
            inOrder = inOrder && out[i] == expected;
            ++expected;
        }
    }
    producer.join();
    EXPECT_TRUE(inOrder);
    EXPECT_EQ(ring.readable(), 0u);
}

} // namespace
} // namespace vell

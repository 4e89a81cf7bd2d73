#include "VellModelStore/Network/ModelByteStreaming.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

namespace vell {
namespace {

Bytes bytes(std::size_t count) {
    return Bytes(count, 7);
}

TEST(ByteChunkStream, AProducerAheadByTheLimitIsPausedUntilTheReaderCatchesUp) {
    std::atomic<int> resumed{0};
    auto [stream, producer] = ByteChunkStream::make(10, [&] { ++resumed; });
    EXPECT_TRUE(producer.offer(bytes(6)));
    EXPECT_TRUE(producer.offer(bytes(6)));  // 6 buffered: still below the limit
    EXPECT_FALSE(producer.offer(bytes(1))); // 12 buffered
    EXPECT_FALSE(producer.offer(bytes(1)));
    EXPECT_EQ(resumed, 0);

    EXPECT_EQ(blockingWait(stream.next())->size(), 6u);
    EXPECT_EQ(resumed, 1);
    EXPECT_TRUE(producer.offer(bytes(1))); // 7 buffered
    EXPECT_EQ(blockingWait(stream.next())->size(), 6u);
    EXPECT_EQ(resumed, 1); // the producer was not paused any more
    producer.finish();
    EXPECT_EQ(blockingWait(stream.next())->size(), 1u);
    EXPECT_EQ(blockingWait(stream.next()), std::nullopt);
}

TEST(ByteChunkStream, EndsAreReportedAsTheyHappened) {
    struct Case {
        const char* name;
        bool finishWithError;
        bool dropReader;
        bool abandoned;
    };
    const Case cases[] = {
        {"finished", false, false, false},
        {"failed", true, false, false},
        {"dropped by the reader", false, true, true},
    };
    for (const auto& c : cases) {
        std::atomic<int> abandoned{0};
        auto made = ByteChunkStream::make(1024, {}, [&] { ++abandoned; });
        auto stream = std::make_unique<ByteChunkStream>(std::move(made.first));
        auto producer = made.second;
        producer.offer(bytes(3));
        if (c.dropReader) {
            stream.reset();
        } else if (c.finishWithError) {
            producer.finish(std::make_exception_ptr(std::runtime_error("reset by peer")));
            EXPECT_EQ(blockingWait(stream->next())->size(), 3u) << c.name;
            EXPECT_THROW(blockingWait(stream->next()), std::runtime_error) << c.name;
        } else {
            producer.finish();
            EXPECT_EQ(blockingWait(stream->next())->size(), 3u) << c.name;
            EXPECT_EQ(blockingWait(stream->next()), std::nullopt) << c.name;
        }
        EXPECT_EQ(abandoned, c.abandoned ? 1 : 0) << c.name;
    }
}

TEST(ByteChunkStream, ACancelledReaderIsNotMistakenForTheEndOfTheBody) {
    std::atomic<int> abandoned{0};
    auto [stream, producer] = ByteChunkStream::make(1024, {}, [&] { ++abandoned; });
    ManualExecutor main;
    auto reader = spawn(main, [&]() -> Task<void> {
        for (;;) {
            co_await stream.next();
        }
    });
    main.runUntilIdle();
    ASSERT_FALSE(reader.isDone()); // waiting for a chunk that does not come
    EXPECT_EQ(abandoned, 0);
    reader.cancel();
    main.runUntilIdle();
    ASSERT_TRUE(reader.isDone());
    EXPECT_THROW(reader.result(), CancellationError);
    EXPECT_EQ(abandoned, 1);
}

} // namespace
} // namespace vell

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/BroadcastStream.hpp"
#include "VellCore/Concurrency/ManualExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace vell {
namespace {

// Reads a stream to its end; an error ends the list with "!" + message.
Task<std::vector<std::string>> drain(AsyncStream<std::string>& stream) {
    std::vector<std::string> seen;
    try {
        while (auto element = co_await stream.next()) {
            seen.push_back(*element);
        }
    } catch (const std::exception& error) {
        seen.push_back(std::string("!") + error.what());
    }
    co_return seen;
}

TEST(AsyncStream, BufferingPoliciesKeepTheRightElements) {
    using R = YieldResult;
    struct Case {
        BufferingPolicy policy;
        std::vector<YieldResult> yields; // of "1".."4", nobody waiting
        std::vector<std::string> read;
    };
    const std::vector<Case> cases{
        {BufferingPolicy::unbounded(),
         {R::enqueued, R::enqueued, R::enqueued, R::enqueued},
         {"1", "2", "3", "4"}},
        {BufferingPolicy::oldest(2),
         {R::enqueued, R::enqueued, R::dropped, R::dropped},
         {"1", "2"}},
        {BufferingPolicy::newest(2),
         {R::enqueued, R::enqueued, R::dropped, R::dropped},
         {"3", "4"}},
        {BufferingPolicy::newest(0), {R::dropped, R::dropped, R::dropped, R::dropped}, {}},
        {BufferingPolicy::oldest(0), {R::dropped, R::dropped, R::dropped, R::dropped}, {}},
    };
    for (const Case& c : cases) {
        ManualExecutor main;
        auto [stream, continuation] = AsyncStream<std::string>::make(c.policy);
        std::vector<YieldResult> yields;
        for (const char* element : {"1", "2", "3", "4"}) {
            yields.push_back(continuation.yield(element));
        }
        continuation.finish();
        EXPECT_EQ(continuation.yield("5"), R::terminated);
        auto reader = spawn(main, drain(stream));
        main.runUntilIdle();
        EXPECT_EQ(yields, c.yields);
        EXPECT_EQ(reader.result(), c.read);
    }
}

TEST(AsyncStream, AWaitingConsumerGetsElementsOnItsExecutorThenTheError) {
    ManualExecutor main;
    auto [stream, continuation] = AsyncStream<std::string>::make(BufferingPolicy::newest(0));
    auto reader = spawn(main, drain(stream));
    main.runUntilIdle();
    // Even with no buffer, an element for a waiting consumer is handed over.
    EXPECT_EQ(continuation.yield("a"), YieldResult::enqueued);
    EXPECT_EQ(main.pendingCount(), 1u);
    main.runUntilIdle();
    continuation.finish(std::make_exception_ptr(std::runtime_error("device lost")));
    main.runUntilIdle();
    EXPECT_EQ(reader.result(), (std::vector<std::string>{"a", "!device lost"}));
}

TEST(AsyncStream, TerminationIsReportedOnceWithItsReason) {
    enum class End { finish, destroyStream, cancelWaitingConsumer, cancelBeforeReading };
    struct Case {
        End end;
        StreamTermination expected;
    };
    for (const Case& c : {Case{End::finish, StreamTermination::finished},
                          Case{End::destroyStream, StreamTermination::cancelled},
                          Case{End::cancelWaitingConsumer, StreamTermination::cancelled},
                          Case{End::cancelBeforeReading, StreamTermination::cancelled}}) {
        ManualExecutor main;
        auto made = AsyncStream<std::string>::make();
        auto stream = std::make_optional(std::move(made.first));
        auto continuation = made.second;
        std::vector<StreamTermination> reasons;
        continuation.onTermination([&](StreamTermination reason) { reasons.push_back(reason); });
        TaskHandle<std::vector<std::string>> reader;
        switch (c.end) {
        case End::finish:
            continuation.finish();
            continuation.finish();
            break;
        case End::destroyStream:
            stream.reset();
            break;
        case End::cancelWaitingConsumer:
            reader = spawn(main, drain(*stream));
            main.runUntilIdle();
            reader.cancel();
            main.runUntilIdle();
            EXPECT_TRUE(reader.result().empty()); // a cancelled reader just sees the end
            break;
        case End::cancelBeforeReading:
            reader = spawn(main, drain(*stream));
            continuation.yield("buffered");
            reader.cancel();
            main.runUntilIdle();
            EXPECT_TRUE(reader.result().empty());
            break;
        }
        stream.reset();
        EXPECT_EQ(reasons, std::vector<StreamTermination>{c.expected});
        EXPECT_EQ(continuation.yield("late"), YieldResult::terminated);
        std::optional<StreamTermination> late;
        continuation.onTermination([&](StreamTermination reason) { late = reason; });
        EXPECT_EQ(late, c.expected);
    }
}

TEST(AsyncStream, OnlyOneConsumerMayWait) {
    ManualExecutor main;
    auto [stream, continuation] = AsyncStream<std::string>::make();
    auto first = spawn(main, drain(stream));
    auto second = spawn(main, [&]() -> Task<void> { co_await stream.next(); });
    main.runUntilIdle();
    EXPECT_THROW(second.result(), std::logic_error);
    continuation.yield("x");
    continuation.finish();
    main.runUntilIdle();
    EXPECT_EQ(first.result(), std::vector<std::string>{"x"});
}

TEST(BroadcastStream, EachSubscriberGetsEveryLaterElement) {
    ManualExecutor main;
    BroadcastStream<std::string> broadcast;
    auto early = broadcast.subscribe();
    broadcast.send("1");
    auto late = broadcast.subscribe();
    {
        auto gone = broadcast.subscribe();
        EXPECT_EQ(broadcast.subscriberCount(), 3u);
    }
    EXPECT_EQ(broadcast.subscriberCount(), 2u);
    broadcast.send("2");
    broadcast.finish(std::make_exception_ptr(std::runtime_error("closed")));
    auto afterFinish = broadcast.subscribe();
    auto a = spawn(main, drain(early));
    auto b = spawn(main, drain(late));
    auto c = spawn(main, drain(afterFinish));
    main.runUntilIdle();
    EXPECT_EQ(a.result(), (std::vector<std::string>{"1", "2", "!closed"}));
    EXPECT_EQ(b.result(), (std::vector<std::string>{"2", "!closed"}));
    EXPECT_EQ(c.result(), std::vector<std::string>{"!closed"});
}

// A subscriber's task may send again and drop another subscription when an element arrives.
TEST(BroadcastStream, ASubscriberMaySendAndUnsubscribeOthersWhileElementsFlow) {
    ManualExecutor main;
    BroadcastStream<std::string> broadcast;
    std::optional<AsyncStream<std::string>> other = broadcast.subscribe();
    auto reader = broadcast.subscribe();
    std::vector<std::string> seen;
    auto task = spawn(main, [&]() -> Task<void> {
        while (auto element = co_await reader.next()) {
            seen.push_back(*element);
            if (*element == "1") {
                other.reset();
                broadcast.send("2");
            }
        }
    });
    broadcast.send("1");
    main.runUntilIdle();
    EXPECT_EQ(broadcast.subscriberCount(), 1u);
    broadcast.finish();
    main.runUntilIdle();
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2"}));
    EXPECT_TRUE(task.isDone());
}

} // namespace
} // namespace vell

#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"
#include "VellPlatform/Network/CurlClient.hpp"
#include "VellPlatform/tests/CrashReporting/LocalReportServer.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace vell::platform {
namespace {

struct Outcome {
    std::optional<NetworkResponse> response;
    std::optional<NetworkError> error;
};

struct Waiter {
    std::promise<Outcome> promise;
    NetworkCompletion completion() {
        return [this](const std::optional<NetworkResponse>& response,
                      const std::optional<NetworkError>& error) {
            promise.set_value(Outcome{response, error});
        };
    }
    Outcome get() { return promise.get_future().get(); }
};

NetworkRequest post(const vell::testing::LocalReportServer& server, std::string body) {
    NetworkRequest request;
    request.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/42/events";
    request.headers = {{"X-Vell-Report-Key", "k"}};
    request.body = std::move(body);
    return request;
}

TEST(CurlNetworkSession, PostsAndReportsStatusOrFailure) {
    vell::testing::LocalReportServer server;
    server.status = 503;
    CurlNetworkSession session;

    Waiter answered;
    auto task = session.dataTask(post(server, "{\"a\":1}"), answered.completion());
    EXPECT_EQ(task->state(), DataTask::State::suspended);
    EXPECT_TRUE(server.received().empty()); // nothing before resume
    task->resume();
    const Outcome outcome = answered.get();
    ASSERT_TRUE(outcome.response);
    EXPECT_EQ(outcome.response->status, 503);
    ASSERT_EQ(server.received().size(), 1u);
    EXPECT_EQ(server.received()[0].body, "{\"a\":1}");
    EXPECT_EQ(server.received()[0].key, "k");

    // Only http and https leave the machine.
    Waiter refused;
    NetworkRequest file;
    file.url = "file:///etc/hostname";
    auto fileTask = session.dataTask(file, refused.completion());
    fileTask->resume();
    const Outcome fileOutcome = refused.get();
    ASSERT_TRUE(fileOutcome.error);
    EXPECT_FALSE(fileOutcome.error->cancelled);
}

TEST(CurlNetworkSession, InvalidatedSessionSendsNothing) {
    vell::testing::LocalReportServer server;
    CurlNetworkSession session;
    Waiter madeBefore;
    auto before = session.dataTask(post(server, "before"), madeBefore.completion());
    session.invalidateAndCancel();
    const Outcome cancelled = madeBefore.get();
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(cancelled.error->cancelled);
    before->resume();

    Waiter madeAfter;
    auto after = session.dataTask(post(server, "after"), madeAfter.completion());
    after->resume();
    const Outcome refused = madeAfter.get();
    ASSERT_TRUE(refused.error);
    EXPECT_TRUE(refused.error->cancelled);
    EXPECT_TRUE(server.received().empty());
}

TEST(CurlNetworkSession, UploadsInFlightEndWhenCancelledOrWhenTheirClientShutsDown) {
    vell::testing::LocalReportServer server;
    server.holdAnswers();
    auto client = std::make_shared<CurlClient>();
    CurlNetworkSession session({}, client);
    Waiter cancelledByTask;
    Waiter endedByShutdown;
    auto cancelled = session.dataTask(post(server, "one"), cancelledByTask.completion());
    auto ended = session.dataTask(post(server, "two"), endedByShutdown.completion());
    cancelled->resume();
    ended->resume();
    ASSERT_TRUE(server.waitForReceived(2));
    ASSERT_EQ(server.received().size(), 2u); // both are in flight, their answers held

    cancelled->cancel();
    const Outcome first = cancelledByTask.get();
    client->shutdown();
    const Outcome second = endedByShutdown.get();
    for (const Outcome& outcome : {first, second}) {
        EXPECT_FALSE(outcome.response);
        ASSERT_TRUE(outcome.error);
        EXPECT_TRUE(outcome.error->cancelled);
    }
    EXPECT_EQ(cancelled->state(), DataTask::State::completed);
    EXPECT_EQ(ended->state(), DataTask::State::completed);
    EXPECT_EQ(client->pendingTransfers(), 0u);
}

} // namespace
} // namespace vell::platform

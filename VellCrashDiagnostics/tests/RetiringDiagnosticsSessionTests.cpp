#include "VellCrashDiagnostics/Reporting/RetiringDiagnosticsSession.hpp"

#include "VellPlatform/CrashReporting/CurlNetworkSession.hpp"
#include "VellPlatform/tests/CrashReporting/LocalReportServer.hpp"

#include <gtest/gtest.h>

#include <future>

namespace vell {
namespace {

struct Completion {
    std::promise<bool> cancelled;
    platform::NetworkCompletion handler() {
        return [this](const std::optional<platform::NetworkResponse>& response,
                      const std::optional<platform::NetworkError>& error) {
            cancelled.set_value(!response && error && error->cancelled);
        };
    }
};

platform::NetworkRequest request(const testing::LocalReportServer& server) {
    platform::NetworkRequest r;
    r.url = "http://127.0.0.1:" + std::to_string(server.port()) + "/api/1/events";
    r.body = "{}";
    return r;
}

TEST(RetiringDiagnosticsSession, NothingReachesTheNetworkAfterRetirement) {
    enum class Retire { cancel, finish };
    for (Retire retire : {Retire::cancel, Retire::finish}) {
        testing::LocalReportServer server;
        RetiringDiagnosticsSession session(std::make_shared<platform::CurlNetworkSession>());

        // Sent while the session lives.
        Completion live;
        session.dataTask(request(server), live.handler())->resume();
        EXPECT_FALSE(live.cancelled.get_future().get());
        EXPECT_EQ(server.received().size(), 1u);

        // Made before the retirement, started after it.
        Completion early;
        auto madeEarly = session.dataTask(request(server), early.handler());
        if (retire == Retire::cancel) {
            session.invalidateAndCancel();
        } else {
            session.finishTasksAndInvalidate();
        }
        EXPECT_TRUE(session.isRetired());
        madeEarly->resume();
        EXPECT_TRUE(early.cancelled.get_future().get());

        // Made after it.
        Completion late;
        auto madeLate = session.dataTask(request(server), late.handler());
        EXPECT_TRUE(late.cancelled.get_future().get());
        madeLate->resume();
        EXPECT_EQ(server.received().size(), 1u);
    }
}

} // namespace
} // namespace vell

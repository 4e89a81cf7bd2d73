#include "VellCore/testing/LoopbackServer.hpp"
#include "VellPlatform/Network/CurlClient.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vell::platform {
namespace {

using namespace std::chrono_literals;

using vell::testing::hangGuard;

// An HTTP server on 127.0.0.1 with a route per behaviour the client must handle.
class LocalServer {
public:
    LocalServer() {
        const auto echo = [](const httplib::Request& request, httplib::Response& response) {
            response.status =
                request.has_param("status") ? std::stoi(request.get_param_value("status")) : 200;
            response.set_header("X-Method", request.method);
            response.set_header("X-Key", request.get_header_value("X-Key"));
            response.set_content(request.body, "text/plain");
        };
        server_.Post("/echo", echo);
        server_.Put("/echo", echo);
        server_.Get(
            R"(/status/(\d+))", [](const httplib::Request& request, httplib::Response& response) {
                response.status = std::stoi(request.matches[1]);
                response.set_header("Retry-After", "7");
                response.set_content("page " + std::string(request.matches[1]), "text/plain");
            });
        // Streams for as long as the client reads, then notes that it stopped.
        server_.Get("/endless", [this](const httplib::Request&, httplib::Response& response) {
            arrived();
            response.set_chunked_content_provider(
                "application/octet-stream",
                [this](std::size_t, httplib::DataSink& sink) {
                    // The socket's back-pressure paces it.
                    const std::string chunk(16 * 1024, 'e');
                    return !stopping_ && sink.write(chunk.data(), chunk.size());
                },
                [this](bool) {
                    std::lock_guard lock(mutex_);
                    endlessStopped = true;
                    changed_.notify_all();
                });
        });
        // Holds the whole answer back until the server stops.
        server_.Get("/held", [this](const httplib::Request&, httplib::Response& response) {
            arrived();
            std::unique_lock lock(mutex_);
            if (!changed_.wait_for(lock, hangGuard, [this] { return stopping_.load(); })) {
                ++heldRunOut;
            }
            response.set_content("late", "text/plain");
        });
        port_ = vell::testing::serveOnLoopback(server_, thread_);
    }
    ~LocalServer() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
            changed_.notify_all();
        }
        server_.stop();
        thread_.join();
    }

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }
    // Waits until `count` requests of the holding and streaming routes arrived.
    bool waitForArrivals(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hangGuard, [&] { return arrivals_ >= count; });
    }
    // Waits until the streaming route saw its client go.
    bool waitForEndlessStop() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, hangGuard, [&] { return endlessStopped.load(); });
    }

    std::atomic<bool> endlessStopped{false};
    // Held answers that were sent because the guard ran out rather than the server stopping.
    std::atomic<int> heldRunOut{0};

private:
    void arrived() {
        std::lock_guard lock(mutex_);
        ++arrivals_;
        changed_.notify_all();
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stopping_{false};
    int arrivals_ = 0;
};

HttpRequest get(const std::string& url) {
    HttpRequest request;
    request.url = url;
    request.allowedProtocols = "http,https";
    return request;
}

// What one transfer's handlers saw. Shared with the handlers, so a test can tell when the client
// let go of them.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<HttpResponseHead> head;
    std::string body;
    int completions = 0;
    bool bodyAfterCompletion = false;
    std::optional<HttpFailure> failure;
    std::promise<void> firstBody;
    bool sawBody = false;

    static HttpHandlers handlers(const std::shared_ptr<Recorder>& recorder) {
        HttpHandlers handlers;
        handlers.head = [recorder](const HttpResponseHead& head) {
            std::lock_guard lock(recorder->mutex);
            recorder->head = head;
        };
        handlers.body = [recorder](std::span<const std::uint8_t> bytes) {
            std::lock_guard lock(recorder->mutex);
            recorder->bodyAfterCompletion |= recorder->completions > 0;
            recorder->body.append(bytes.begin(), bytes.end());
            if (!recorder->sawBody) {
                recorder->sawBody = true;
                recorder->firstBody.set_value();
            }
            return HttpBodyAction::accept;
        };
        handlers.complete = [recorder](const std::optional<HttpFailure>& failure) {
            std::lock_guard lock(recorder->mutex);
            ++recorder->completions;
            recorder->failure = failure;
            recorder->changed.notify_all();
        };
        return handlers;
    }

    bool waitForCompletion() {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, hangGuard, [this] { return completions > 0; });
    }
};

TEST(CurlClient, ConcurrentRequestsEachGetTheirOwnAnswer) {
    LocalServer server;
    CurlClient client;
    struct Case {
        std::string name;
        HttpRequest request;
        // Expected status, or none for a failure with a libcurl code.
        std::optional<int> status;
        std::string body;
        std::vector<HttpHeader> headers;
    };
    std::vector<Case> cases;
    for (int i = 0; i < 12; ++i) {
        HttpRequest post = get(server.url("/echo"));
        post.method = "POST";
        post.body =
            "report " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 5000, 'r');
        const std::string key = "key-" + std::to_string(i);
        // Not a form: the server would parse (and cap) a form body.
        post.headers = {{"X-Key", key}, {"Content-Type", "application/octet-stream"}};
        cases.push_back({"post " + std::to_string(i),
                         post,
                         200,
                         *post.body,
                         {{"x-method", "POST"}, {"x-key", key}}});
    }
    cases.push_back({"404 is an answer",
                     get(server.url("/status/404")),
                     404,
                     "page 404",
                     {{"Retry-After", "7"}}});
    cases.push_back({"503 is an answer",
                     get(server.url("/status/503")),
                     503,
                     "page 503",
                     {{"retry-after", "7"}}});
    HttpRequest put = get(server.url("/echo?status=201"));
    put.method = "PUT";
    put.body = "";
    cases.push_back({"PUT with an empty body", put, 201, "", {{"X-Method", "PUT"}}});
    cases.push_back({"nobody listening", get("http://127.0.0.1:1/"), std::nullopt, "", {}});
    cases.push_back({"protocol not allowed", get("file:///etc/hostname"), std::nullopt, "", {}});
    HttpRequest plain = get(server.url("/status/200"));
    plain.allowedProtocols = "https";
    cases.push_back({"plain http refused", plain, std::nullopt, "", {}});

    std::vector<std::shared_ptr<Recorder>> recorders;
    for (const Case& c : cases) {
        recorders.push_back(std::make_shared<Recorder>());
        client.start(c.request, Recorder::handlers(recorders.back()));
    }
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        Recorder& seen = *recorders[i];
        ASSERT_TRUE(seen.waitForCompletion()) << c.name;
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.completions, 1) << c.name;
        if (c.status) {
            ASSERT_FALSE(seen.failure) << c.name << ": " << seen.failure->message;
            ASSERT_TRUE(seen.head) << c.name;
            EXPECT_EQ(seen.head->status, *c.status) << c.name;
            for (const HttpHeader& header : c.headers) {
                EXPECT_EQ(seen.head->header(header.name), header.value)
                    << c.name << ": " << header.name;
            }
            EXPECT_TRUE(seen.body == c.body) << c.name << ": " << seen.body.size() << " bytes";
        } else {
            ASSERT_TRUE(seen.failure) << c.name;
            EXPECT_FALSE(seen.failure->cancelled) << c.name;
            EXPECT_NE(seen.failure->code, 0) << c.name;
            EXPECT_FALSE(seen.failure->message.empty()) << c.name;
            EXPECT_FALSE(seen.head) << c.name;
        }
    }
    EXPECT_EQ(client.pendingTransfers(), 0u);
}

TEST(CurlClient, CancellingEndsATransferMidBodyOrBeforeItStarts) {
    LocalServer server;
    CurlClient client;

    auto streaming = std::make_shared<Recorder>();
    auto firstBody = streaming->firstBody.get_future();
    const HttpTransfer transfer =
        client.start(get(server.url("/endless")), Recorder::handlers(streaming));
    ASSERT_EQ(firstBody.wait_for(hangGuard), std::future_status::ready);
    transfer.cancel();
    ASSERT_TRUE(streaming->waitForCompletion());

    // Cancelled at once, before the worker took it up.
    auto early = std::make_shared<Recorder>();
    client.start(get(server.url("/held")), Recorder::handlers(early)).cancel();
    ASSERT_TRUE(early->waitForCompletion());

    for (Recorder* seen : {streaming.get(), early.get()}) {
        std::lock_guard lock(seen->mutex);
        ASSERT_TRUE(seen->failure);
        EXPECT_TRUE(seen->failure->cancelled);
        EXPECT_EQ(seen->completions, 1);
        EXPECT_FALSE(seen->bodyAfterCompletion);
    }
    // The server sees the connection go.
    EXPECT_TRUE(server.waitForEndlessStop());
    // A second cancel, and one of an ended transfer, do nothing.
    transfer.cancel();
    transfer.resume();
    EXPECT_EQ(client.pendingTransfers(), 0u);
}

TEST(CurlClient, ShutdownEndsTransfersInFlightAndLetsGoOfTheirHandlers) {
    LocalServer server;
    auto client = std::make_unique<CurlClient>();
    std::vector<std::shared_ptr<Recorder>> recorders;
    for (const char* path : {"/held", "/held", "/endless", "/held"}) {
        recorders.push_back(std::make_shared<Recorder>());
        client->start(get(server.url(path)), Recorder::handlers(recorders.back()));
    }
    ASSERT_TRUE(server.waitForArrivals(4));
    EXPECT_EQ(client->pendingTransfers(), 4u);

    client->shutdown();

    // Every transfer ended as cancelled, once, while the server still held its answers; the
    // client keeps none of their handlers.
    EXPECT_EQ(server.heldRunOut, 0);
    EXPECT_EQ(client->pendingTransfers(), 0u);
    for (const auto& seen : recorders) {
        std::lock_guard lock(seen->mutex);
        EXPECT_EQ(seen->completions, 1);
        ASSERT_TRUE(seen->failure);
        EXPECT_TRUE(seen->failure->cancelled);
        EXPECT_EQ(seen.use_count(), 1);
    }

    // Afterwards nothing is sent: the completion comes at once, on the caller's thread.
    auto late = std::make_shared<Recorder>();
    const HttpTransfer refused =
        client->start(get(server.url("/status/200")), Recorder::handlers(late));
    {
        std::lock_guard lock(late->mutex);
        EXPECT_EQ(late->completions, 1);
        ASSERT_TRUE(late->failure);
        EXPECT_TRUE(late->failure->cancelled);
    }
    refused.cancel();
    client->shutdown(); // idempotent
    client.reset();
    EXPECT_EQ(late.use_count(), 1);
}

TEST(CurlClient, HandlersMayStartTransfersAndShutTheClientDown) {
    LocalServer server;
    auto client = std::make_shared<CurlClient>();
    std::promise<std::optional<HttpFailure>> chained;
    std::promise<std::optional<HttpFailure>> afterShutdown;
    HttpHandlers first;
    first.complete = [&, client](const std::optional<HttpFailure>&) {
        // From the worker thread, outside the client's locks.
        HttpHandlers second;
        second.complete = [&, client](const std::optional<HttpFailure>& failure) {
            chained.set_value(failure);
            client->shutdown(); // cannot join its own thread: it stops the worker only
            HttpHandlers third;
            third.complete = [&](const std::optional<HttpFailure>& failure) {
                afterShutdown.set_value(failure);
            };
            client->start(get(server.url("/status/200")), third);
        };
        client->start(get(server.url("/status/204")), second);
    };
    client->start(get(server.url("/status/200")), first);

    auto chainedResult = chained.get_future();
    ASSERT_EQ(chainedResult.wait_for(hangGuard), std::future_status::ready);
    EXPECT_FALSE(chainedResult.get());
    auto refused = afterShutdown.get_future();
    ASSERT_EQ(refused.wait_for(hangGuard), std::future_status::ready);
    const auto refusal = refused.get();
    ASSERT_TRUE(refusal);
    EXPECT_TRUE(refusal->cancelled);
    client->shutdown(); // joins the stopped worker
    EXPECT_EQ(client->pendingTransfers(), 0u);
}

} // namespace
} // namespace vell::platform

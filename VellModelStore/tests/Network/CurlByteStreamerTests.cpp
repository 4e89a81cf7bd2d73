#include "VellModelStore/Network/CurlByteStreamer.hpp"
#include "VellModelStore/tests/TestSupport.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/PlatformError.hpp"
#include "VellCore/testing/LoopbackServer.hpp"
#include "VellPlatform/Network/CurlClient.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace vell {
namespace {

using namespace std::chrono_literals;

// libcurl's codes for a body that ended short and for a transfer that timed out.
constexpr std::int64_t curlPartialFile = 18;
constexpr std::int64_t curlTimedOut = 28;

std::string patternBody(std::size_t size) {
    std::string body(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        body[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
    return body;
}

// A model hub on 127.0.0.1 with one route per behaviour the downloads must survive.
class LocalHub {
public:
    explicit LocalHub(std::size_t fileSize = 100'000) : file(patternBody(fileSize)) {
        server.Get("/file", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            takeOverRanges(request);
            std::size_t offset = 0;
            if (request.has_header("Range")) {
                offset = std::stoul(request.get_header_value("Range").substr(6));
                if (offset >= file.size()) {
                    response.status = 416;
                    return;
                }
                response.status = 206;
                response.set_header("Content-Range", "bytes " + std::to_string(offset) + "-" +
                                                         std::to_string(file.size() - 1) + "/" +
                                                         std::to_string(file.size()));
            }
            response.set_content(file.substr(offset), "application/octet-stream");
        });
        server.Get("/ignores-range",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       takeOverRanges(request);
                       response.set_content(file, "application/octet-stream");
                   });
        server.Get(R"(/status/(\d+))",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       response.status = std::stoi(request.matches[1]);
                       if (request.has_param("retry")) {
                           response.set_header("Retry-After", request.get_param_value("retry"));
                       }
                       response.set_content("<html>error page</html>", "text/html");
                   });
        server.Get("/truncated",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       response.set_content_provider(
                           1000, "application/octet-stream",
                           [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               if (offset > 0)
                                   return false; // drop the connection
                               sink.write(std::string(500, 'x').data(), 500);
                               return true;
                           });
                   });
        server.Get("/unsized", [this](const httplib::Request& request,
                                      httplib::Response& response) {
            record(request);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [](std::size_t offset, httplib::DataSink& sink) {
                                                      if (offset == 0) {
                                                          sink.write("chunked body", 12);
                                                      } else {
                                                          sink.done();
                                                      }
                                                      return true;
                                                  });
        });
        // Sends the head, then no byte of the body until the hub stops.
        server.Get("/stalls", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_chunked_content_provider("application/octet-stream",
                                                  [this](std::size_t, httplib::DataSink& sink) {
                                                      waitUntilStopping();
                                                      sink.done();
                                                      return true;
                                                  });
        });
        // Streams for as long as the client reads, then notes that it stopped.
        server.Get("/endless",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       response.set_chunked_content_provider(
                           "application/octet-stream",
                           [this](std::size_t, httplib::DataSink& sink) {
                               const std::string chunk(16 * 1024, 'e');
                               // The socket's back-pressure paces it.
                               return !stopping && sink.write(chunk.data(), chunk.size());
                           },
                           [this](bool) {
                               endlessStopped = true;
                               changed.notify();
                           });
                   });
        // Holds the head back until the hub stops.
        server.Get("/slow-head",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       if (!waitUntilStopping())
                           ++heldHeadsRunOut;
                       response.set_content("late", "text/plain");
                   });
        server.Get("/redirect-to-http",
                   [this](const httplib::Request& request, httplib::Response& response) {
                       record(request);
                       response.set_redirect("http://127.0.0.1:" + std::to_string(port) + "/file");
                   });
        port = vell::testing::serveOnLoopback(server, thread);
    }

    ~LocalHub() {
        stopping = true;
        changed.notify();
        server.stop();
        thread.join();
    }

    URL url(const std::string& path) const {
        return *URL::parse("http://127.0.0.1:" + std::to_string(port) + path);
    }

    std::vector<std::optional<std::string>> ranges() {
        std::lock_guard lock(mutex);
        return rangeHeaders;
    }

    const std::string file;
    // Notified at every request and when the endless body stops or the hub stops.
    vell::testing::Signal changed;
    std::atomic<bool> endlessStopped{false};
    // Held heads that were sent because the hang guard ran out, not because the hub stopped.
    std::atomic<int> heldHeadsRunOut{0};

private:
    void record(const httplib::Request& request) {
        {
            std::lock_guard lock(mutex);
            rangeHeaders.push_back(request.has_header("Range")
                                       ? std::optional(request.get_header_value("Range"))
                                       : std::nullopt);
        }
        changed.notify();
    }
    // The server library answers ranges on its own; these routes decide themselves.
    static void takeOverRanges(const httplib::Request& request) {
        const_cast<httplib::Request&>(request).ranges.clear();
    }
    // True when the hub stopped; false when the hang guard ran out first.
    bool waitUntilStopping() {
        return changed.waitUntil([this] { return stopping.load(); });
    }

    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<bool> stopping{false};
    std::mutex mutex;
    std::vector<std::optional<std::string>> rangeHeaders;
};

CurlByteStreamer::Settings localSettings() {
    CurlByteStreamer::Settings settings;
    settings.allowedProtocols = "http,https";
    return settings;
}

// Responses are move-only; tasks whose results several waiters may read hand them over shared.
Task<std::shared_ptr<ByteStreamResponse>> request(CurlByteStreamer& streamer, URL url,
                                                  std::int64_t offset) {
    auto response = co_await streamer.stream(std::move(url), offset);
    co_return std::make_shared<ByteStreamResponse>(std::move(response));
}

std::shared_ptr<ByteStreamResponse> open(CurlByteStreamer& streamer, const URL& url,
                                         std::int64_t offset) {
    return blockingWait(request(streamer, url, offset));
}

Task<std::string> readAll(ByteChunkStream& bytes) {
    std::string all;
    while (auto chunk = co_await bytes.next()) {
        all.append(chunk->begin(), chunk->end());
    }
    co_return all;
}

// The body's text, or the transfer error's curl code.
struct BodyOutcome {
    std::string text;
    std::optional<std::int64_t> curlCode;
};

BodyOutcome readOutcome(ByteStreamResponse& response) {
    BodyOutcome outcome;
    try {
        outcome.text = blockingWait(readAll(response.bytes));
    } catch (const PlatformError& error) {
        EXPECT_EQ(error.domain(), PlatformError::curlDomain);
        outcome.curlCode = error.code();
    }
    return outcome;
}

TEST(CurlByteStreamer, RangesStatusesAndHeaders) {
    LocalHub hub;
    CurlByteStreamer streamer(localSettings());
    const std::string& file = hub.file;
    const auto size = static_cast<std::int64_t>(file.size());
    struct Case {
        const char* name;
        std::string path;
        std::int64_t offset;
        int status;
        bool servedRange;
        std::int64_t contentLength;
        std::optional<double> retryAfter;
        std::string body;
        std::optional<std::string> rangeSent;
    };
    const std::string errorPage = "<html>error page</html>";
    const Case cases[] = {
        {"whole file", "/file", 0, 200, false, size, std::nullopt, file, std::nullopt},
        {"offset 1", "/file", 1, 206, true, size - 1, std::nullopt, file.substr(1), "bytes=1-"},
        {"offset 5000", "/file", 5000, 206, true, size - 5000, std::nullopt, file.substr(5000),
         "bytes=5000-"},
        {"negative offset", "/file", -3, 200, false, size, std::nullopt, file, std::nullopt},
        {"range ignored", "/ignores-range", 5000, 200, false, size, std::nullopt, file,
         "bytes=5000-"},
        {"range past the end", "/file", size, 416, false, 0, std::nullopt, "",
         "bytes=" + std::to_string(size) + "-"},
        {"429 with seconds", "/status/429?retry=120", 0, 429, false, 23, 120.0, errorPage,
         std::nullopt},
        {"503 with fraction", "/status/503?retry=1.5", 0, 503, false, 23, 1.5, errorPage,
         std::nullopt},
        {"503 with a date", "/status/503?retry=Wed,%2021%20Oct%202015%2007:28:00%20GMT", 0, 503,
         false, 23, std::nullopt, errorPage, std::nullopt},
        {"404", "/status/404", 0, 404, false, 23, std::nullopt, errorPage, std::nullopt},
        {"no length", "/unsized", 0, 200, false, -1, std::nullopt, "chunked body", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto before = hub.ranges().size();
        auto response = open(streamer, hub.url(c.path), c.offset);
        EXPECT_EQ(response->statusCode, c.status) << c.name;
        EXPECT_EQ(response->servedRange, c.servedRange) << c.name;
        EXPECT_EQ(response->expectedContentLength, c.contentLength) << c.name;
        EXPECT_EQ(response->retryAfter, c.retryAfter) << c.name;
        const auto outcome = readOutcome(*response);
        EXPECT_EQ(outcome.curlCode, std::nullopt) << c.name;
        EXPECT_TRUE(outcome.text == c.body) << c.name << ": " << outcome.text.size() << " bytes";
        const auto ranges = hub.ranges();
        ASSERT_EQ(ranges.size(), before + 1) << c.name;
        EXPECT_EQ(ranges.back(), c.rangeSent) << c.name;
    }
}

TEST(CurlByteStreamer, FailuresReachTheCallerAsTransferErrors) {
    LocalHub hub;
    // Only the stalled body may run into the idle limit; everything else gets the guard, so a
    // slow machine cannot turn a dropped connection into a time-out.
    auto stallSettings = localSettings();
    stallSettings.idleTimeoutSeconds = 2;
    CurlByteStreamer stallStreamer(stallSettings);
    auto guardSettings = localSettings();
    guardSettings.idleTimeoutSeconds = 30;
    CurlByteStreamer streamer(guardSettings);

    // The head arrives, then the body ends early or stops flowing.
    struct Case {
        const char* path;
        std::int64_t curlCode;
        std::string receivedBefore;
        CurlByteStreamer& streamer;
    };
    const Case cases[] = {{"/truncated", curlPartialFile, std::string(500, 'x'), streamer},
                          {"/stalls", curlTimedOut, "", stallStreamer}};
    for (const auto& c : cases) {
        auto response = open(c.streamer, hub.url(c.path), 0);
        EXPECT_EQ(response->statusCode, 200) << c.path;
        std::string received;
        std::optional<std::int64_t> code;
        try {
            while (auto chunk = blockingWait(response->bytes.next())) {
                received.append(chunk->begin(), chunk->end());
            }
        } catch (const PlatformError& error) {
            code = error.code();
        }
        EXPECT_EQ(code, c.curlCode) << c.path;
        EXPECT_TRUE(received == c.receivedBefore) << c.path << ": " << received.size() << " bytes";
    }

    // Failures before any head: a refused plain-http redirect, and nobody listening.
    for (const URL& url : {hub.url("/redirect-to-http"), *URL::parse("http://127.0.0.1:1/file")}) {
        try {
            (void)open(streamer, url, 0);
            ADD_FAILURE() << url.absoluteString() << " answered";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.domain(), PlatformError::curlDomain) << url.absoluteString();
            EXPECT_NE(error.code(), 0) << url.absoluteString();
        }
    }
}

TEST(CurlByteStreamer, ProductionSettingsRefusePlainHTTP) {
    LocalHub hub;
    CurlByteStreamer streamer;
    EXPECT_THROW((void)open(streamer, hub.url("/file"), 0), PlatformError);
    EXPECT_TRUE(hub.ranges().empty());
}

TEST(CurlByteStreamer, ASlowReaderPausesTheTransferWithoutLosingBytes) {
    LocalHub hub(3 * 1024 * 1024);
    auto settings = localSettings();
    // The least buffer there is: a chunk that arrives before the reader took the one before
    // pauses the transfer, which happens over and over in a 3 MiB body read chunk by chunk.
    settings.bufferLimitBytes = 1;
    settings.receiveBufferBytes = 16 * 1024;
    CurlByteStreamer streamer(settings);
    auto response = open(streamer, hub.url("/file"), 0);
    std::string received;
    while (auto chunk = blockingWait(response->bytes.next())) {
        received.append(chunk->begin(), chunk->end());
    }
    EXPECT_EQ(received.size(), hub.file.size());
    EXPECT_TRUE(received == hub.file);
}

TEST(CurlByteStreamer, DroppingTheBodyOrCancellingTheReaderStopsTheTransfer) {
    for (const bool cancelReader : {false, true}) {
        LocalHub hub;
        CurlByteStreamer streamer(localSettings());
        {
            auto response = open(streamer, hub.url("/endless"), 0);
            ASSERT_TRUE(blockingWait(response->bytes.next()).has_value());
            if (cancelReader) {
                // Cancelled while it reads: after it took a few chunks, and between two of them.
                vell::testing::NotifyingExecutor main;
                std::atomic<int> chunks = 0;
                auto reader = spawn(main, [&]() -> Task<void> {
                    for (;;) {
                        co_await response->bytes.next();
                        ++chunks;
                    }
                });
                ASSERT_TRUE(main.runUntil([&] { return chunks >= 3; }));
                reader.cancel();
                ASSERT_TRUE(main.runUntil([&] { return reader.isDone(); }));
                EXPECT_THROW(reader.result(), CancellationError);
            }
        }
        EXPECT_TRUE(hub.changed.waitUntil([&] { return hub.endlessStopped.load(); }))
            << (cancelReader ? "cancelled reader" : "dropped body");
    }
}

TEST(CurlByteStreamer, CancellationBeforeTheHeadEndsTheRequest) {
    LocalHub hub;
    CurlByteStreamer streamer(localSettings());
    auto pending = spawn(sharedThreadPool(), request(streamer, hub.url("/slow-head"), 0));
    ASSERT_TRUE(hub.changed.waitUntil([&] { return hub.ranges().size() == 1; })); // held there
    pending.cancel();
    EXPECT_THROW((void)blockingWait(pending), CancellationError);
    // The request ended while the server still held its head back.
    EXPECT_EQ(hub.heldHeadsRunOut, 0);
}

// Reads until the body ends, by its end or by its error.
void drain(ByteStreamResponse& response) {
    while (blockingWait(response.bytes.next())) {
    }
}

TEST(CurlByteStreamer, TransfersEndWithTheirStreamerOrWithTheSharedClient) {
    LocalHub hub;
    auto client = std::make_shared<platform::CurlClient>();
    auto kept = std::make_unique<CurlByteStreamer>(localSettings(), client);
    auto dropped = std::make_unique<CurlByteStreamer>(localSettings(), client);
    auto keptBody = open(*kept, hub.url("/endless"), 0);
    auto droppedBody = open(*dropped, hub.url("/endless"), 0);

    // Dropping a streamer ends its own transfers, not the others' on the same client.
    dropped.reset();
    EXPECT_THROW(drain(*droppedBody), CancellationError);
    ASSERT_TRUE(blockingWait(keptBody->bytes.next()).has_value());

    client->shutdown();
    EXPECT_THROW(drain(*keptBody), CancellationError);
    EXPECT_THROW((void)open(*kept, hub.url("/file"), 0), CancellationError);
    EXPECT_EQ(client->pendingTransfers(), 0u);
}

} // namespace
} // namespace vell

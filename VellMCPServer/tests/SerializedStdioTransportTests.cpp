// Newline-delimited messages over real pipes: splitting, the transport's own replies, and
// writes from many threads at once.

#include "VellMCPServer/Transport/SerializedStdioTransport.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace vell::mcp {
namespace {

using nlohmann::json;

// A pipe whose ends close with it.
struct Pipe {
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe() {
        closeWrite();
        closeRead();
    }
    void closeWrite() {
        if (ends[1] >= 0)
            ::close(ends[1]);
        ends[1] = -1;
    }
    void closeRead() {
        if (ends[0] >= 0)
            ::close(ends[0]);
        ends[0] = -1;
    }
    void write(const std::string& bytes) {
        ASSERT_EQ(::write(ends[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // Everything until the writing end is closed.
    std::string readAll() {
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        return text;
    }
    int ends[2] = {-1, -1};
};

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        result.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "output ends in the middle of a line";
    return result;
}

TEST(SerializedStdioTransportTest, OnlyDiscoveryRequestsWithAStringOrNumberIDAreAnsweredHere) {
    const std::string reply1 =
        R"({"error":{"code":-32601,"message":"Use the initialize handshake for this server."},"id":1,"jsonrpc":"2.0"})";
    struct Row {
        std::string message;
        std::optional<std::string> reply;
    };
    const Row rows[] = {
        {R"({"jsonrpc":"2.0","id":1,"method":"server/discover"})", reply1},
        {R"({"method":"server/discover","id":1,"jsonrpc":"2.0","params":{}})", reply1},
        {R"({"jsonrpc":"2.0","id":"d-1","method":"server/discover"})",
         R"({"error":{"code":-32601,"message":"Use the initialize handshake for this server."},"id":"d-1","jsonrpc":"2.0"})"},
        {R"({"jsonrpc":"2.0","id":2.5,"method":"server/discover"})",
         R"({"error":{"code":-32601,"message":"Use the initialize handshake for this server."},"id":2.5,"jsonrpc":"2.0"})"},
        // Not a valid id: the server refuses it as an invalid request.
        {R"({"jsonrpc":"2.0","id":true,"method":"server/discover"})", std::nullopt},
        {R"({"jsonrpc":"2.0","id":null,"method":"server/discover"})", std::nullopt},
        {R"({"jsonrpc":"2.0","method":"server/discover"})", std::nullopt},
        {R"({"jsonrpc":"1.0","id":1,"method":"server/discover"})", std::nullopt},
        {R"({"jsonrpc":"2.0","id":1,"method":"server/Discover"})", std::nullopt},
        {R"([{"jsonrpc":"2.0","id":1,"method":"server/discover"}])", std::nullopt},
        {"server/discover", std::nullopt},
    };
    for (const auto& row : rows)
        EXPECT_EQ(SerializedStdioTransport::discoveryFallback(row.message), row.reply)
            << row.message;
}

TEST(SerializedStdioTransportTest, LinesReachTheServerInOrderAndTheTransportAnswersItsOwn) {
    Pipe input;
    Pipe output;
    SerializedStdioTransport transport(input.ends[0], output.ends[1], 64);
    const std::string longLine(100, 'x');
    input.write("one\n\n\r\n{\"jsonrpc\":\"2.0\",\"id\":7,\"method\":\"server/discover\"}\n");
    input.write(longLine.substr(0, 50));
    input.write(longLine.substr(50) + "\ntwo\nnot \"json");
    input.closeWrite();

    std::vector<std::string> received;
    transport.receive([&](std::string_view message) { received.emplace_back(message); });
    output.closeWrite();

    EXPECT_EQ(received, (std::vector<std::string>{"one", "two", "not \"json"}));
    const auto written = lines(output.readAll());
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(json::parse(written[0])["id"], 7);
    const json oversize = json::parse(written[1]);
    EXPECT_EQ(oversize["error"]["code"], -32700);
    EXPECT_EQ(oversize["id"], nullptr);
}

TEST(SerializedStdioTransportTest, MessagesFromManyThreadsAreWrittenWholeAndInTheirOrder) {
    Pipe output;
    SerializedStdioTransport transport(-1, output.ends[1]);
    constexpr int threads = 4;
    constexpr int perThread = 200;
    std::string text;
    std::thread reader([&] { text = output.readAll(); });
    {
        std::vector<std::jthread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&, t] {
                for (int i = 0; i < perThread; ++i)
                    transport.send(
                        json({{"t", t}, {"i", i}, {"pad", std::string(3000, 'p')}}).dump());
            });
        }
    }
    output.closeWrite();
    reader.join();
    std::vector<int> next(threads, 0);
    const auto written = lines(text);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(threads * perThread));
    for (const auto& line : written) {
        const json message = json::parse(line);
        const int t = message["t"];
        EXPECT_EQ(message["i"], next[t]++);
    }
}

TEST(SerializedStdioTransportTest, AFailedWriteIsReportedToItsSender) {
    // As in the helper, a closed reader fails the write instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
    Pipe output;
    output.closeRead();
    SerializedStdioTransport transport(-1, output.ends[1]);
    EXPECT_THROW(transport.send("{}"), std::system_error);
}

} // namespace
} // namespace vell::mcp

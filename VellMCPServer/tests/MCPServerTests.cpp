// The protocol machinery: framing, ids, the strict handshake, errors and cancellation.

#include "ServerHarness.hpp"

#include "VellCore/Concurrency/OneShot.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellMCPServer/Protocol/ProtocolError.hpp"

#include <atomic>

namespace vell::mcp::testing {
namespace {

class MCPServerTest : public ::testing::Test {
protected:
    MCPServerTest() {
        MCPServerIdentity identity{.name = "com.example",
                                   .title = "Example",
                                   .version = "1.2+3",
                                   .instructions = "Be kind.",
                                   .capabilities = {{"tools", {{"listChanged", false}}}}};
        harness.server = std::make_unique<MCPServer>(std::move(identity), harness.handlers);
        harness.server->registerHandler("echo", [](json params) -> Task<json> {
            co_return json{{"echo", params}};
        });
        harness.server->registerHandler("fail", [](json params) -> Task<json> {
            if (params.value("protocol", false))
                throw ProtocolError::invalidParams("Bad thing.");
            throw std::runtime_error("disk on fire");
            co_return json();
        });
        harness.start([this](const json& client, const json&) { hookClient = client; });
    }

    ServerHarness harness;
    json hookClient;
};

TEST_F(MCPServerTest, RequestIDsOfEveryAllowedTypeAreEchoedUnchanged) {
    harness.initialize();
    for (const json id : {json("abc"), json(""), json(0), json(-7), json(9007199254740993LL),
                          json(18446744073709551615ULL), json(1.5)}) {
        const json reply = harness.send(request(id, "echo", {{"x", 1}}));
        EXPECT_EQ(reply["id"], id);
        EXPECT_EQ(reply["id"].dump(), id.dump()); // written back as it came
        EXPECT_EQ(reply["result"]["echo"]["x"], 1);
        EXPECT_EQ(reply["jsonrpc"], "2.0");
    }
}

TEST_F(MCPServerTest, MalformedMessagesGetTheirErrorWithANullID) {
    harness.initialize();
    struct Row {
        std::string line;
        int code;
        json id;
    };
    const Row rows[] = {
        {"not json", -32700, nullptr},
        {R"({"jsonrpc":"2.0","id":1,"method":"echo")", -32700, nullptr},
        {R"([{"jsonrpc":"2.0","id":1,"method":"echo"}])", -32600, nullptr},
        {R"("text")", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":true,"method":"echo"})", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":false,"method":"ping"})", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":null,"method":"echo"})", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":{"a":1},"method":"echo"})", -32600, nullptr},
        {R"({"jsonrpc":"2.0","id":[1],"method":"echo"})", -32600, nullptr},
        {R"({"jsonrpc":"1.0","id":4,"method":"echo"})", -32600, 4},
        {R"({"id":4,"method":"echo"})", -32600, 4},
        {R"({"jsonrpc":"2.0","id":4,"method":7})", -32600, 4},
        {R"({"jsonrpc":"2.0","id":4,"method":"echo","params":[1]})", -32602, 4},
        {R"({"jsonrpc":"2.0","id":"x","method":"nope"})", -32601, "x"},
    };
    for (const auto& row : rows) {
        const auto replies = harness.exchangeLine(row.line);
        ASSERT_EQ(replies.size(), 1u) << row.line;
        EXPECT_EQ(replies[0]["error"]["code"], row.code) << row.line;
        EXPECT_EQ(replies[0]["id"], row.id) << row.line;
    }
}

TEST_F(MCPServerTest, NotificationsAndClientResponsesAreNeverAnswered) {
    harness.initialize();
    for (const char* line : {R"({"jsonrpc":"2.0","method":"notifications/initialized"})",
                             R"({"jsonrpc":"2.0","method":"echo"})",
                             R"({"jsonrpc":"2.0","method":"nope","params":{}})",
                             R"({"jsonrpc":"2.0","id":5,"result":{}})",
                             R"({"jsonrpc":"2.0","id":5,"error":{"code":1,"message":"x"}})"}) {
        EXPECT_TRUE(harness.exchangeLine(line).empty()) << line;
    }
}

TEST_F(MCPServerTest, OnlyInitializeAndPingAreServedBeforeTheHandshake) {
    const json early = harness.send(request(1, "echo"));
    EXPECT_EQ(early["error"]["code"], -32600);
    EXPECT_EQ(early["error"]["message"], "Invalid request: Server is not initialized");
    EXPECT_EQ(early["error"]["data"]["detail"], "Server is not initialized");
    EXPECT_EQ(harness.send(request(2, "nope"))["error"]["code"], -32600);
    EXPECT_EQ(harness.send(request(3, "ping"))["result"], json::object());

    const json init = harness.send(initializeRequest(4, "2025-03-26"));
    EXPECT_EQ(init["result"]["protocolVersion"], "2025-03-26");
    EXPECT_EQ(init["result"]["serverInfo"],
              json({{"name", "com.example"}, {"title", "Example"}, {"version", "1.2+3"}}));
    EXPECT_EQ(init["result"]["instructions"], "Be kind.");
    EXPECT_EQ(init["result"]["capabilities"], json({{"tools", {{"listChanged", false}}}}));
    EXPECT_EQ(hookClient["name"], "claude-ai");

    EXPECT_EQ(harness.send(request(5, "echo"))["result"]["echo"], json::object());
    const json again = harness.send(initializeRequest(6));
    EXPECT_EQ(again["error"]["code"], -32600);
    EXPECT_EQ(again["error"]["data"]["detail"], "Server is already initialized");
    EXPECT_EQ(harness.send(request(7, "nope"))["error"]["message"], "Method not found: nope");
}

TEST_F(MCPServerTest, TheClientsVersionIsKeptWhenKnownAndTheNewestOfferedOtherwise) {
    const std::pair<json, std::string> rows[] = {
        {"2025-11-25", "2025-11-25"}, {"2025-06-18", "2025-06-18"}, {"2025-03-26", "2025-03-26"},
        {"2024-11-05", "2024-11-05"}, {"2099-01-01", "2025-11-25"}, {7, "2025-11-25"},
    };
    for (const auto& [asked, answered] : rows) {
        ServerHarness local(
            std::make_unique<MCPServer>(MCPServerIdentity{.name = "s"}, harness.handlers));
        local.start();
        json message = initializeRequest(1);
        message["params"]["protocolVersion"] = asked;
        EXPECT_EQ(local.send(message)["result"]["protocolVersion"], answered) << asked;
    }
}

TEST_F(MCPServerTest, HandlerFailuresBecomeProtocolErrors) {
    harness.initialize();
    const json protocol = harness.send(request(1, "fail", {{"protocol", true}}));
    EXPECT_EQ(protocol["error"], json({{"code", -32602},
                                       {"message", "Invalid params: Bad thing."},
                                       {"data", {{"detail", "Bad thing."}}}}));
    const json other = harness.send(request(2, "fail"));
    EXPECT_EQ(other["error"]["code"], -32603);
    EXPECT_EQ(other["error"]["message"], "Internal error: disk on fire");
}

TEST_F(MCPServerTest, ACancelledRequestStopsAndIsNotAnswered) {
    std::atomic<bool> started{false};
    std::atomic<bool> sawCancellation{false};
    vell::testing::Signal signal;
    auto server = std::make_unique<MCPServer>(MCPServerIdentity{.name = "s"}, harness.handlers);
    server->registerHandler("wait", [&](json) -> Task<json> {
        OneShot<int> never;
        auto registration = onCancel([&] {
            sawCancellation = true;
            never.resolve(0);
        });
        started = true;
        signal.notify();
        co_await never.value();
        checkCancellation();
        co_return json::object();
    });
    ServerHarness local(std::move(server));
    local.start();
    local.initialize();
    local.server->receive(request("slow", "wait").dump());
    ASSERT_TRUE(signal.waitUntil([&] { return started.load(); }));
    const std::size_t before = local.count();
    local.server->receive(
        R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":"slow"}})");
    local.server->waitForRequests();
    EXPECT_TRUE(sawCancellation);
    EXPECT_EQ(local.count(), before);
    // The id is free again.
    EXPECT_EQ(local.send(request("slow", "ping"))["result"], json::object());
}

} // namespace
} // namespace vell::mcp::testing

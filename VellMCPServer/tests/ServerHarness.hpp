#pragma once

// A protocol server in the test's process: messages go in as the transport would hand them
// over, every written message is collected, and a request waits for its own answer.

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellMCPServer/Protocol/MCPServer.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace vell::mcp::testing {

using nlohmann::json;

inline json request(json id, std::string method, json params = nullptr) {
    json message = {{"jsonrpc", "2.0"}, {"id", std::move(id)}, {"method", std::move(method)}};
    if (!params.is_null())
        message["params"] = std::move(params);
    return message;
}

inline json initializeRequest(json id = 0, std::string version = "2025-06-18",
                              json clientInfo = {{"name", "claude-ai"}, {"version", "1.0"}}) {
    return request(std::move(id), "initialize",
                   {{"protocolVersion", std::move(version)},
                    {"capabilities", json::object()},
                    {"clientInfo", std::move(clientInfo)}});
}

inline json toolCall(json id, std::string name, json arguments = nullptr) {
    json params = {{"name", std::move(name)}};
    if (!arguments.is_null())
        params["arguments"] = std::move(arguments);
    return request(std::move(id), "tools/call", std::move(params));
}

class ServerHarness {
public:
    explicit ServerHarness(std::unique_ptr<MCPServer> made = nullptr) : server(std::move(made)) {}
    ~ServerHarness() {
        if (server)
            server->waitForRequests();
    }

    // Starts `server` with a collecting writer and `hook`.
    void start(MCPServer::InitializeHook hook = nullptr) {
        server->start(
            [this](const std::string& message) {
                std::lock_guard lock(mutex_);
                written_.push_back(message);
            },
            std::move(hook));
    }

    // Hands `line` over and waits until every request it started has answered; the messages
    // written meanwhile.
    std::vector<json> exchangeLine(std::string_view line) {
        const std::size_t before = count();
        server->receive(line);
        server->waitForRequests();
        std::lock_guard lock(mutex_);
        std::vector<json> replies;
        for (std::size_t i = before; i < written_.size(); ++i)
            replies.push_back(json::parse(written_[i]));
        return replies;
    }
    std::vector<json> exchange(const json& message) { return exchangeLine(message.dump()); }

    // The one reply to `message`.
    json send(const json& message) {
        const auto replies = exchange(message);
        EXPECT_EQ(replies.size(), 1u) << message.dump();
        return replies.empty() ? json() : replies.front();
    }
    json initialize() { return send(initializeRequest()); }
    // The result of a request that must succeed.
    json result(const json& message) {
        const json reply = send(message);
        EXPECT_TRUE(reply.contains("result")) << reply.dump();
        return reply.value("result", json());
    }

    std::size_t count() {
        std::lock_guard lock(mutex_);
        return written_.size();
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        return written_;
    }

    ThreadPoolExecutor handlers{2};
    std::unique_ptr<MCPServer> server;

private:
    std::mutex mutex_;
    std::vector<std::string> written_;
};

} // namespace vell::mcp::testing

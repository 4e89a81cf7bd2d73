#pragma once

// The protocol machinery of the helper's Model Context Protocol server: JSON-RPC 2.0 framing of
// one message at a time, the initialise handshake with version negotiation and the strict
// order (nothing but "initialize" and "ping" before it), ping, request handlers by method,
// cancellation by "notifications/cancelled", and the encoding of protocol errors.
//
// Request ids are echoed exactly as they came (a string or a number); any other id, and a
// message that is not a JSON-RPC 2.0 object, is answered with the invalid-request error and a
// null id. A cancelled request gets no answer. Notifications other than cancellation are
// accepted and ignored; responses from the client are ignored (the server sends no requests).
//
// Threading: `receive` is called by one reading thread, message after message, in order;
// "initialize" and "ping" are answered there, every other request runs as a task of its own on
// the handler executor, so several may run at once. `send` is called from any of those threads
// and must serialise its writes itself. `waitForRequests` blocks a plain thread until every
// request task has answered; the owner calls it before destroying the server.

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/Executor.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <array>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace vell::mcp {

class ProtocolError;

struct MCPServerIdentity {
    // The server's name and title in the handshake's server information.
    std::string name;
    std::string title;
    std::string version;
    // Sent as the handshake's instructions.
    std::string instructions;
    // The handshake's capabilities object, as sent.
    nlohmann::json capabilities = nlohmann::json::object();
};

class MCPServer {
public:
    // Gets the request's params (an empty object when it had none) and gives the result object,
    // or throws a ProtocolError (sent as it is), a CancellationError (nothing is sent) or any
    // other error (sent as the internal error with its description as the detail).
    using Handler = std::function<Task<nlohmann::json>(nlohmann::json params)>;
    // Runs while "initialize" is handled, before it is answered, with the client's information
    // and capabilities (null when the request has none). Must not throw.
    using InitializeHook =
        std::function<void(const nlohmann::json& clientInfo, const nlohmann::json& capabilities)>;
    // Writes one message (no line feed); may throw, which drops that message.
    using Send = std::function<void(const std::string& message)>;

    // The newest first: the answer to a version the server does not know.
    static constexpr std::array<std::string_view, 4> supportedProtocolVersions = {
        "2025-11-25", "2025-06-18", "2025-03-26", "2024-11-05"};

    MCPServer(MCPServerIdentity identity, Executor& handlerExecutor);
    ~MCPServer();
    MCPServer(const MCPServer&) = delete;
    MCPServer& operator=(const MCPServer&) = delete;

    // Before `start` only.
    void registerHandler(std::string method, Handler handler);
    void start(Send send, InitializeHook initializeHook);

    // One incoming message, as the transport read it.
    void receive(std::string_view message);
    // Blocks (a plain thread, never an executor's) until no request task is running.
    void waitForRequests();

    // The compact text of a message, as it is written (object keys sorted).
    static std::string messageText(const nlohmann::json& message);
    static std::string errorText(const nlohmann::json& id, const ProtocolError& error);

private:
    void request(const nlohmann::json& id, const std::string& method, nlohmann::json params);
    void notification(const std::string& method, const nlohmann::json& params);
    void initialize(const nlohmann::json& id, const nlohmann::json& params);
    void runHandler(const nlohmann::json& id, const Handler& handler, nlohmann::json params);
    void finish(const std::string& key, const std::string& reply, bool answer);
    void sendText(const std::string& text);
    void sendError(const nlohmann::json& id, const ProtocolError& error);

    MCPServerIdentity identity_;
    Executor& handlerExecutor_;
    std::map<std::string, Handler, std::less<>> handlers_;
    Send send_;
    InitializeHook initializeHook_;
    // Touched by the reading thread only.
    bool initialized_ = false;

    std::mutex mutex_;
    std::condition_variable idle_;
    // The running requests by the text of their id, for cancellation.
    std::map<std::string, CancellationToken> running_;
};

} // namespace vell::mcp

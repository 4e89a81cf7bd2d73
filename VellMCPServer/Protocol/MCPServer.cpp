#include "VellMCPServer/Protocol/MCPServer.hpp"

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellMCPServer/Protocol/ProtocolError.hpp"

#include <algorithm>

namespace vell::mcp {

using nlohmann::json;

namespace {

bool isValidID(const json& id) {
    return id.is_string() || id.is_number();
}

json response(const json& id, json result) {
    return {{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}};
}

} // namespace

MCPServer::MCPServer(MCPServerIdentity identity, Executor& handlerExecutor)
    : identity_(std::move(identity)), handlerExecutor_(handlerExecutor) {}

MCPServer::~MCPServer() = default;

void MCPServer::registerHandler(std::string method, Handler handler) {
    handlers_.insert_or_assign(std::move(method), std::move(handler));
}

void MCPServer::start(Send send, InitializeHook initializeHook) {
    send_ = std::move(send);
    initializeHook_ = std::move(initializeHook);
}

std::string MCPServer::messageText(const json& message) {
    return message.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string MCPServer::errorText(const json& id, const ProtocolError& error) {
    const json message = {{"jsonrpc", "2.0"}, {"id", id}, {"error", error.errorObject()}};
    return messageText(message);
}

void MCPServer::sendText(const std::string& text) {
    try {
        send_(text);
    } catch (...) {
        // The writer failed for this message only; nobody is left to tell.
    }
}

void MCPServer::sendError(const json& id, const ProtocolError& error) {
    sendText(errorText(id, error));
}

void MCPServer::receive(std::string_view text) {
    const json message = json::parse(text, nullptr, false);
    if (message.is_discarded()) {
        sendError(nullptr, ProtocolError::parseError("The message is not valid JSON."));
        return;
    }
    if (!message.is_object()) {
        sendError(nullptr, ProtocolError::invalidRequest("A message must be a JSON object."));
        return;
    }
    const auto id = message.find("id");
    const bool hasID = id != message.end();
    const json replyID = hasID && isValidID(*id) ? *id : json(nullptr);
    const auto method = message.find("method");
    if (method == message.end() && hasID &&
        (message.contains("result") || message.contains("error"))) {
        return; // a response; this server sends no requests
    }
    const auto version = message.find("jsonrpc");
    if (version == message.end() || *version != "2.0") {
        if (hasID)
            sendError(replyID, ProtocolError::invalidRequest("jsonrpc must be \"2.0\"."));
        return;
    }
    if (method == message.end() || !method->is_string()) {
        if (hasID)
            sendError(replyID, ProtocolError::invalidRequest("method must be a string."));
        return;
    }
    if (hasID && !isValidID(*id)) {
        sendError(nullptr, ProtocolError::invalidRequest("id must be a string or a number."));
        return;
    }
    json params = json::object();
    if (const auto given = message.find("params"); given != message.end() && !given->is_null()) {
        if (!given->is_object()) {
            if (hasID)
                sendError(*id, ProtocolError::invalidParams("params must be an object."));
            return;
        }
        params = *given;
    }
    if (hasID)
        request(*id, method->get<std::string>(), std::move(params));
    else
        notification(method->get<std::string>(), params);
}

void MCPServer::notification(const std::string& method, const json& params) {
    if (method != "notifications/cancelled")
        return;
    const auto id = params.find("requestId");
    if (id == params.end() || !isValidID(*id))
        return;
    CancellationToken token;
    {
        std::lock_guard lock(mutex_);
        const auto running = running_.find(messageText(*id));
        if (running == running_.end())
            return;
        token = running->second;
    }
    token.cancel();
}

void MCPServer::request(const json& id, const std::string& method, json params) {
    if (method == "initialize") {
        initialize(id, params);
        return;
    }
    if (method == "ping") {
        sendText(messageText(response(id, json::object())));
        return;
    }
    if (!initialized_) {
        sendError(id, ProtocolError::invalidRequest("Server is not initialized"));
        return;
    }
    const auto handler = handlers_.find(method);
    if (handler == handlers_.end()) {
        sendError(id, ProtocolError::methodNotFound(method));
        return;
    }
    runHandler(id, handler->second, std::move(params));
}

void MCPServer::initialize(const json& id, const json& params) {
    if (initialized_) {
        sendError(id, ProtocolError::invalidRequest("Server is already initialized"));
        return;
    }
    const auto clientInfo = params.find("clientInfo");
    const auto capabilities = params.find("capabilities");
    if (initializeHook_) {
        initializeHook_(clientInfo != params.end() ? *clientInfo : json(nullptr),
                        capabilities != params.end() ? *capabilities : json(nullptr));
    }
    std::string version(supportedProtocolVersions.front());
    if (const auto asked = params.find("protocolVersion");
        asked != params.end() && asked->is_string()) {
        const auto known = std::find(supportedProtocolVersions.begin(),
                                     supportedProtocolVersions.end(), asked->get<std::string>());
        if (known != supportedProtocolVersions.end())
            version = std::string(*known);
    }
    json serverInfo = {{"name", identity_.name}, {"version", identity_.version}};
    if (!identity_.title.empty())
        serverInfo["title"] = identity_.title;
    json result = {{"protocolVersion", version},
                   {"capabilities", identity_.capabilities},
                   {"serverInfo", std::move(serverInfo)}};
    if (!identity_.instructions.empty())
        result["instructions"] = identity_.instructions;
    sendText(messageText(response(id, std::move(result))));
    initialized_ = true;
}

void MCPServer::runHandler(const json& id, const Handler& handler, json params) {
    const std::string key = messageText(id);
    const CancellationToken token = CancellationToken::create();
    {
        std::lock_guard lock(mutex_);
        if (running_.contains(key)) {
            sendError(id, ProtocolError::invalidRequest("id is already in use."));
            return;
        }
        running_.emplace(key, token);
    }
    auto work = [this, id, key, &handler, params = std::move(params)]() mutable -> Task<void> {
        std::string reply;
        bool answer = true;
        try {
            json result = co_await handler(std::move(params));
            reply = messageText(response(id, std::move(result)));
        } catch (const CancellationError&) {
            answer = false;
        } catch (const ProtocolError& error) {
            reply = errorText(id, error);
        } catch (const std::exception& error) {
            reply = errorText(id, ProtocolError::internalError(error.what()));
        }
        finish(key, reply, answer && !isCancelled());
    };
    spawnWith<void>(handlerExecutor_, std::move(work), token);
}

void MCPServer::finish(const std::string& key, const std::string& reply, bool answer) {
    if (answer)
        sendText(reply);
    std::lock_guard lock(mutex_);
    running_.erase(key);
    idle_.notify_all();
}

void MCPServer::waitForRequests() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return running_.empty(); });
}

} // namespace vell::mcp

#include "VellMCPServer/Transport/SerializedStdioTransport.hpp"

#include "VellMCPServer/Protocol/MCPServer.hpp"
#include "VellMCPServer/Protocol/ProtocolError.hpp"

#include <cerrno>
#include <nlohmann/json.hpp>
#include <system_error>
#include <unistd.h>

namespace vell::mcp {

using nlohmann::json;

SerializedStdioTransport::SerializedStdioTransport(int inputDescriptor, int outputDescriptor,
                                                   std::size_t maximumLineBytes)
    : input_(inputDescriptor), output_(outputDescriptor), maximumLineBytes_(maximumLineBytes) {}

void SerializedStdioTransport::send(std::string_view message) {
    std::string bytes(message);
    bytes.push_back('\n');
    std::lock_guard lock(writing_);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t result = ::write(output_, bytes.data() + written, bytes.size() - written);
        if (result < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "write");
        }
        written += static_cast<std::size_t>(result);
    }
}

std::optional<std::string> SerializedStdioTransport::discoveryFallback(std::string_view message) {
    const json request = json::parse(message, nullptr, false);
    if (request.is_discarded() || !request.is_object())
        return std::nullopt;
    const auto version = request.find("jsonrpc");
    const auto method = request.find("method");
    const auto id = request.find("id");
    if (version == request.end() || *version != "2.0" || method == request.end() ||
        *method != "server/discover" || id == request.end() ||
        !(id->is_string() || id->is_number())) {
        return std::nullopt;
    }
    const json reply = {
        {"jsonrpc", "2.0"},
        {"id", *id},
        {"error",
         {{"code", -32601}, {"message", "Use the initialize handshake for this server."}}}};
    return MCPServer::messageText(reply);
}

std::string SerializedStdioTransport::oversizeReply(std::size_t maximumLineBytes) {
    return MCPServer::errorText(
        nullptr, ProtocolError::parseError("The message is longer than " +
                                           std::to_string(maximumLineBytes) + " bytes."));
}

void SerializedStdioTransport::handleLine(
    std::string_view line, const std::function<void(std::string_view message)>& onMessage) {
    if (line.empty() || line == "\r")
        return;
    if (auto reply = discoveryFallback(line)) {
        send(*reply);
        return;
    }
    onMessage(line);
}

void SerializedStdioTransport::receive(
    const std::function<void(std::string_view message)>& onMessage) {
    std::string pending;
    bool skipping = false; // inside a line over the limit, until its line feed
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t count = ::read(input_, buffer, sizeof buffer);
        if (count < 0) {
            if (errno == EINTR)
                continue;
            throw std::system_error(errno, std::generic_category(), "read");
        }
        if (count == 0)
            break;
        std::string_view chunk(buffer, static_cast<std::size_t>(count));
        while (!chunk.empty()) {
            const std::size_t end = chunk.find('\n');
            const std::string_view piece = chunk.substr(0, end);
            if (!skipping) {
                if (pending.size() + piece.size() > maximumLineBytes_) {
                    pending.clear();
                    skipping = true;
                    send(oversizeReply(maximumLineBytes_));
                } else {
                    pending.append(piece);
                }
            }
            if (end == std::string_view::npos)
                break;
            if (!skipping)
                handleLine(pending, onMessage);
            pending.clear();
            skipping = false;
            chunk.remove_prefix(end + 1);
        }
    }
    if (!skipping && !pending.empty())
        handleLine(pending, onMessage);
}

} // namespace vell::mcp

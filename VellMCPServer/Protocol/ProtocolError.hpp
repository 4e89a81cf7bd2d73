#pragma once

// An error a request handler answers with instead of a result: one of the JSON-RPC error kinds
// and a detail text. On the wire it is the kind's standard code, a message made of the kind's
// name, ": " and the detail, and the detail alone under "detail" in the error's data.
// A value; any thread.

#include "VellCore/Foundation/Error.hpp"

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace vell::mcp {

class ProtocolError : public Error {
public:
    enum class Kind { parseError, invalidRequest, methodNotFound, invalidParams, internalError };

    ProtocolError(Kind kind, std::string detail);

    static ProtocolError parseError(std::string detail) { return {Kind::parseError, detail}; }
    static ProtocolError invalidRequest(std::string detail) {
        return {Kind::invalidRequest, detail};
    }
    static ProtocolError methodNotFound(std::string detail) {
        return {Kind::methodNotFound, detail};
    }
    static ProtocolError invalidParams(std::string detail) { return {Kind::invalidParams, detail}; }
    static ProtocolError internalError(std::string detail) { return {Kind::internalError, detail}; }

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }
    // -32700, -32600, -32601, -32602, -32603.
    int code() const;
    // "Parse error", "Invalid request", "Method not found", "Invalid params", "Internal error".
    static const char* name(Kind kind);
    // The JSON-RPC error object: {"code", "message", "data": {"detail"}}.
    nlohmann::json errorObject() const;

private:
    Kind kind_;
    std::string detail_;
};

} // namespace vell::mcp

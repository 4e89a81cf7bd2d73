#include "VellMCPServer/Protocol/ProtocolError.hpp"

#include <nlohmann/json.hpp>

namespace vell::mcp {

ProtocolError::ProtocolError(Kind kind, std::string detail)
    : Error(std::string(name(kind)) + ": " + detail), kind_(kind), detail_(std::move(detail)) {}

int ProtocolError::code() const {
    switch (kind_) {
    case Kind::parseError:
        return -32700;
    case Kind::invalidRequest:
        return -32600;
    case Kind::methodNotFound:
        return -32601;
    case Kind::invalidParams:
        return -32602;
    case Kind::internalError:
        break;
    }
    return -32603;
}

const char* ProtocolError::name(Kind kind) {
    switch (kind) {
    case Kind::parseError:
        return "Parse error";
    case Kind::invalidRequest:
        return "Invalid request";
    case Kind::methodNotFound:
        return "Method not found";
    case Kind::invalidParams:
        return "Invalid params";
    case Kind::internalError:
        break;
    }
    return "Internal error";
}

nlohmann::json ProtocolError::errorObject() const {
    return {{"code", code()}, {"message", message()}, {"data", {{"detail", detail_}}}};
}

} // namespace vell::mcp

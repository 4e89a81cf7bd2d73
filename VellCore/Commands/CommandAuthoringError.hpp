#pragma once

// The error of the command-authoring channel between the helper program and the application:
// a stable snake-case `code` the agent application reads ("app_not_running", "command_busy",
// "invalid_arguments", "name_conflict", ...) and a `message` for its user, which is also the
// error's description. It travels inside an answer and is thrown as it stands by the socket
// client, the authoring service and the command store. A plain value, fixed once built.

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <string>

namespace vell {

class CommandAuthoringError : public Error {
public:
    // Empty code and message: the starting value of a reader, which replaces both.
    CommandAuthoringError() : Error(std::string()) {}
    CommandAuthoringError(std::string code, std::string message)
        : Error(std::move(message)), code_(std::move(code)) {}

    const std::string& code() const noexcept { return code_; }
    const std::string& errorDescription() const noexcept { return message(); }

    friend bool operator==(const CommandAuthoringError& a, const CommandAuthoringError& b) {
        return a.code_ == b.code_ && a.message() == b.message();
    }

private:
    std::string code_;
};

// {"code": ..., "message": ...}: both always written and both required when reading.
void encode(JSONEncoder& encoder, const CommandAuthoringError& error);
void decode(const JSONDecoder& decoder, CommandAuthoringError& error);

} // namespace vell

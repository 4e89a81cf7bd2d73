#pragma once

// The refusal of a command write made on behalf of an agent application: a stable `code` the
// agent application reads ("command_access_disabled", "name_conflict", "command_not_found",
// "revision_conflict") and a `message` for its user. Thrown as it stands; a plain value.

#include "VellCore/Foundation/Error.hpp"

#include <string>

namespace vell {

class CommandAuthoringError : public Error {
public:
    CommandAuthoringError(std::string code, std::string message)
        : Error(message), code_(std::move(code)) {}

    const std::string& code() const noexcept { return code_; }

    friend bool operator==(const CommandAuthoringError& a, const CommandAuthoringError& b) {
        return a.code_ == b.code_ && a.message() == b.message();
    }

private:
    std::string code_;
};

} // namespace vell

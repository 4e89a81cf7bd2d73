#pragma once

// The one failure of command checks, argument resolution, quicklink destinations and the
// script executor: `invalid`, whose message is shown to the user as it stands.

#include "VellCore/Foundation/Error.hpp"

#include <string>

namespace vell {

class CommandError : public Error {
public:
    static CommandError invalid(std::string message) { return CommandError(std::move(message)); }

    // The message is also the error's description.
    const std::string& errorDescription() const noexcept { return message(); }

    friend bool operator==(const CommandError& a, const CommandError& b) {
        return a.message() == b.message();
    }

private:
    explicit CommandError(std::string message) : Error(std::move(message)) {}
};

} // namespace vell

#pragma once

// A tool's arguments were refused; the message says why, word for word as the agent sees it
// after the code "invalid_arguments". A value; any thread.

#include "VellCore/Foundation/Error.hpp"

namespace vell::mcp {

class ToolInputError : public Error {
public:
    using Error::Error;
};

} // namespace vell::mcp

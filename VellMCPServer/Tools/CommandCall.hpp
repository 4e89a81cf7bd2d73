#pragma once

// Sends one request to the running application over the command-authoring socket and gives its
// answer; fails with a CommandAuthoringError when the application cannot be reached or the
// answer was lost, with a CancellationError when the call was cancelled. Any thread.

#include "VellCore/Commands/CommandAuthoringRequest.hpp"
#include "VellCore/Commands/CommandAuthoringResponse.hpp"
#include "VellCore/Concurrency/Task.hpp"

#include <functional>

namespace vell::mcp {

using CommandCall = std::function<Task<CommandAuthoringResponse>(CommandAuthoringRequest)>;

} // namespace vell::mcp

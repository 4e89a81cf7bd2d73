#pragma once

// Checking and running command scripts. Conformer: an actor (the script executor). Both
// operations are async and can fail with the executor's own error.

#include "VellCore/Commands/CommandInvocation.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <string>

namespace vell {

class CommandExecuting : public virtual Actor {
public:
    // Returns when `script` is acceptable; fails with the reason otherwise.
    virtual Task<void> validate(std::string script) = 0;
    // Runs the command and returns the output of the run.
    virtual Task<std::string> execute(CommandInvocation invocation) = 0;
};

} // namespace vell

#pragma once

// The language model that maps a spoken request to a command. Conformer: an actor (which also
// carries ManagedLanguageModelResidency).
//
// A conformer brings the transcript form back into its own scope with
// `using CommandRouting::route;`.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandMessage.hpp"
#include "VellCore/Commands/CommandRoute.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"

#include <string>
#include <vector>

namespace vell {

class CommandRouting : public virtual ModelResourceReleasing {
public:
    // Prepares the model for these commands. Can fail with the engine's own error.
    virtual Task<void> prepare(std::vector<CommandDefinition> commands) = 0;
    // The routing decision for a conversation. Can fail with the engine's own error.
    virtual Task<CommandRoute> route(std::vector<CommandMessage> messages,
                                     std::vector<CommandDefinition> commands) = 0;

    // One spoken request: `route` with exactly one user message whose content is `transcript`
    // (also when empty) and no review context; its result or error unchanged. Not an operation
    // of its own: conformers do not supply it.
    Task<CommandRoute> route(std::string transcript, std::vector<CommandDefinition> commands);
};

} // namespace vell

#pragma once

// Where commands and their runs are kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error.
//
// The authored-command operations take `authorized`: a synchronous check without arguments,
// callable from any thread, that the store calls at the moment of its write and does not keep
// after the call. When it returns false the store writes nothing and the operation fails.
// `expectedRevision` is the command revision the caller last read: the write happens only while
// the stored command still carries it, and fails otherwise.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandRun.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Protocols/Actor.hpp"

#include <functional>
#include <optional>
#include <vector>

namespace vell {

class CommandStoring : public virtual Actor {
public:
    using AuthorizationCheck = std::function<bool()>;

    // Every stored command, scripts included.
    virtual Task<std::vector<CommandDefinition>> commands() = 0;
    // Every command in the same order with its script replaced by the empty text. Default:
    // from `commands()`.
    virtual Task<std::vector<CommandDefinition>> commandMetadata();
    // The first command of `commands()` with that id; absent when none. Default: from
    // `commands()`.
    virtual Task<std::optional<CommandDefinition>> command(UUID id);
    // Installs the built-in commands.
    virtual Task<void> installDefaultCommands(std::vector<CommandDefinition> commands) = 0;
    virtual Task<void> saveCommand(CommandDefinition command) = 0;
    // Fails when a command with the same id is already stored.
    virtual Task<void> createAuthoredCommand(CommandDefinition command,
                                             AuthorizationCheck authorized) = 0;
    virtual Task<void> updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                             AuthorizationCheck authorized) = 0;
    virtual Task<void> deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                             AuthorizationCheck authorized) = 0;
    virtual Task<void> deleteCommand(UUID id) = 0;
    virtual Task<std::vector<CommandRun>> commandRuns() = 0;
    virtual Task<void> saveCommandRun(CommandRun run) = 0;
    // Removes every stored run.
    virtual Task<void> deleteCommandRuns() = 0;
};

} // namespace vell

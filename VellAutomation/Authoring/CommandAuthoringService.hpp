#pragma once

// The single gate through which a command definition reaches the command store, whoever wrote it
// (the script editor or an agent application over the authoring socket): it checks the
// definition, compiles its script, asks the caller once more whether writing is allowed, stamps a
// new revision and time, and creates or replaces the command against the revision the writer
// last read. Deletion goes through the same gate.
//
// An actor; it does not hold its executor while it awaits the compiler or the store, so writes
// may interleave between steps: the store's transaction and revision check keep them consistent.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Protocols/CommandExecuting.hpp"
#include "VellCore/Protocols/CommandStoring.hpp"

#include <optional>

namespace vell {

class CommandAuthoringService final : public Actor {
public:
    // Both must outlive the service.
    CommandAuthoringService(CommandStoring& store, CommandExecuting& compiler);

    Executor& executor() override { return executor_; }

    // The definition's own check (its CommandError unchanged), then its script compiled; a
    // script that does not compile is CommandAuthoringError "script_compile_failed".
    Task<void> validate(CommandDefinition definition);
    // Trims the name and purpose, validates, and with `authorized` still true stores the
    // definition with a new revision and time: created when `expectedRevision` is absent,
    // replacing the stored command of that revision otherwise. The store's refusals pass
    // unchanged.
    Task<void> save(CommandDefinition definition, std::optional<UUID> expectedRevision,
                    CommandStoring::AuthorizationCheck authorized);
    Task<void> remove(UUID id, UUID expectedRevision,
                      CommandStoring::AuthorizationCheck authorized);

    // What `save` stores: the definition with its name and purpose trimmed.
    static CommandDefinition trimmed(CommandDefinition definition);

private:
    CommandStoring& store_;
    CommandExecuting& compiler_;
    SerialExecutor executor_;
};

} // namespace vell

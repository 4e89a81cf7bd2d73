#include "VellAutomation/Authoring/CommandAuthoringService.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Text/Whitespace.hpp"

namespace vell {
namespace {

CommandAuthoringError managementOff() {
    return CommandAuthoringError("command_access_disabled",
                                 "Command management is off in Vell Settings.");
}

} // namespace

CommandAuthoringService::CommandAuthoringService(CommandStoring& store, CommandExecuting& compiler)
    : store_(store), compiler_(compiler), executor_(sharedThreadPool()) {}

CommandDefinition CommandAuthoringService::trimmed(CommandDefinition definition) {
    definition.name = std::string(text::trimmingWhitespacesAndNewlines(definition.name));
    definition.description =
        std::string(text::trimmingWhitespacesAndNewlines(definition.description));
    return definition;
}

Task<void> CommandAuthoringService::validate(CommandDefinition definition) {
    co_await resumeOn(executor_);
    definition.validate();
    std::optional<std::string> failure;
    try {
        co_await compiler_.validate(definition.script);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const std::exception& error) {
        failure = error.what();
    }
    if (failure) {
        throw CommandAuthoringError("script_compile_failed", std::move(*failure));
    }
}

Task<void> CommandAuthoringService::save(CommandDefinition definition,
                                         std::optional<UUID> expectedRevision,
                                         CommandStoring::AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    CommandDefinition copy = trimmed(std::move(definition));
    co_await validate(copy);
    checkCancellation();
    if (!authorized()) {
        throw managementOff();
    }
    copy.revision = UUID::random();
    copy.updatedAt = Date::now();
    if (expectedRevision) {
        co_await store_.updateAuthoredCommand(std::move(copy), *expectedRevision,
                                              std::move(authorized));
    } else {
        co_await store_.createAuthoredCommand(std::move(copy), std::move(authorized));
    }
}

Task<void> CommandAuthoringService::remove(UUID id, UUID expectedRevision,
                                           CommandStoring::AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    if (!authorized()) {
        throw managementOff();
    }
    co_await store_.deleteAuthoredCommand(id, expectedRevision, std::move(authorized));
}

} // namespace vell

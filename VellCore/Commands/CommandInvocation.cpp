#include "VellCore/Commands/CommandInvocation.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {

CommandDefinition placeholderCommand(std::string name, Date now) {
    return CommandDefinition{
        .id = UUID::random(),
        .revision = UUID::random(),
        .name = std::move(name),
        .aliases = {},
        .usesQueryInput = false,
        .description = "No command was selected.",
        .parameters = {},
        .script = "",
        .isEnabled = false,
        .updatedAt = now,
    };
}

} // namespace

CommandInvocation CommandInvocation::make(const CommandDefinition& command,
                                          const CommandArguments& arguments, std::string transcript,
                                          std::optional<CommandModelDiagnostics> diagnostics,
                                          std::optional<std::string> asrTranscript,
                                          std::optional<std::string> assistantResponse, Date now) {
    CommandArguments resolved = command.resolvedArguments(arguments);
    return CommandInvocation{
        .id = UUID::random(),
        .command = command,
        .arguments = std::move(resolved),
        .transcript = std::move(transcript),
        .createdAt = now,
        .asrTranscript = std::move(asrTranscript),
        .diagnostics = std::move(diagnostics),
        .assistantResponse = std::move(assistantResponse),
    };
}

CommandInvocation
CommandInvocation::routingFailure(std::string request, std::optional<std::string> asrTranscript,
                                  std::optional<CommandModelDiagnostics> diagnostics, Date now) {
    return CommandInvocation{
        .id = UUID::random(),
        .command = placeholderCommand("Routing failed", now),
        .arguments = {},
        .transcript = std::move(request),
        .createdAt = now,
        .asrTranscript = std::move(asrTranscript),
        .diagnostics = std::move(diagnostics),
        .assistantResponse = std::nullopt,
    };
}

CommandInvocation CommandInvocation::routingChoices(const CommandInvocation& invocation, Date now) {
    return CommandInvocation{
        .id = UUID::random(),
        .command = placeholderCommand("Command choices", now),
        .arguments = {},
        .transcript = invocation.transcript,
        .createdAt = now,
        .asrTranscript = invocation.asrTranscript,
        .diagnostics = invocation.diagnostics,
        .assistantResponse = std::nullopt,
    };
}

void encode(JSONEncoder& encoder, const CommandInvocation& i) {
    encoder.field("id", i.id);
    encoder.field("command", i.command);
    encoder.field("arguments", i.arguments);
    encoder.field("transcript", i.transcript);
    encoder.field("createdAt", i.createdAt);
    encoder.field("asrTranscript", i.asrTranscript);
    encoder.field("diagnostics", i.diagnostics);
    encoder.field("assistantResponse", i.assistantResponse);
}

void decode(const JSONDecoder& decoder, CommandInvocation& i) {
    decoder.field("id", i.id);
    decoder.field("command", i.command);
    decoder.field("arguments", i.arguments);
    decoder.field("transcript", i.transcript);
    decoder.field("createdAt", i.createdAt);
    decoder.field("asrTranscript", i.asrTranscript);
    decoder.field("diagnostics", i.diagnostics);
    decoder.field("assistantResponse", i.assistantResponse);
}

} // namespace vell

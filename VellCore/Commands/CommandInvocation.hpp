#pragma once

// One request to run one command with resolved arguments, with what led to it (the request
// text, the recogniser's text, the routing model's reply and diagnostics). Holds a copy of the
// command as it was; later edits of the stored command do not reach it. Identified by `id`,
// which every run of it shares.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandModelDiagnostics.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>

namespace vell {

struct CommandInvocation {
    UUID id;
    CommandDefinition command;
    // As resolved by the command's `resolvedArguments`.
    CommandArguments arguments;
    // The request text the invocation came from.
    std::string transcript;
    Date createdAt;
    // The following three may be filled in later by whoever made the invocation.
    std::optional<std::string> asrTranscript;
    std::optional<CommandModelDiagnostics> diagnostics;
    std::optional<std::string> assistantResponse;

    // A new id, the command copied, the arguments resolved (its CommandError passes through
    // and nothing is made), `createdAt` = `now`.
    static CommandInvocation make(const CommandDefinition& command,
                                  const CommandArguments& arguments, std::string transcript,
                                  std::optional<CommandModelDiagnostics> diagnostics = std::nullopt,
                                  std::optional<std::string> asrTranscript = std::nullopt,
                                  std::optional<std::string> assistantResponse = std::nullopt,
                                  Date now = Date::now());
    // Records a request whose routing chose no command, around a "Routing failed" placeholder
    // command that is never stored.
    static CommandInvocation routingFailure(std::string request,
                                            std::optional<std::string> asrTranscript,
                                            std::optional<CommandModelDiagnostics> diagnostics,
                                            Date now = Date::now());
    // Records that the user was offered choices, around a "Command choices" placeholder; keeps
    // the given invocation's transcript, recogniser text and diagnostics.
    static CommandInvocation routingChoices(const CommandInvocation& invocation,
                                            Date now = Date::now());

    friend bool operator==(const CommandInvocation&, const CommandInvocation&) = default;
};

// "asrTranscript", "diagnostics" and "assistantResponse" written only when present; every
// other key required ("arguments" is `{}` when empty).
void encode(JSONEncoder& encoder, const CommandInvocation& invocation);
void decode(const JSONDecoder& decoder, CommandInvocation& invocation);

} // namespace vell

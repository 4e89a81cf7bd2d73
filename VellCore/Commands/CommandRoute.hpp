#pragma once

// The outcome of routing a request: exactly one invocation, choices, or a clarification in
// words; and the error of a routing that failed after the model ran. In memory only.

#include "VellCore/Commands/CommandInvocation.hpp"
#include "VellCore/Commands/CommandModelDiagnostics.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vell {

// The words the model answered with instead of choosing a command.
struct CommandClarification {
    std::string text;
    // The model's whole reply.
    std::string assistantResponse;

    friend bool operator==(const CommandClarification&, const CommandClarification&) = default;
};

class CommandRoute {
public:
    enum class Case { invocation, choices, clarification };

    static CommandRoute invocation(CommandInvocation invocation);
    static CommandRoute choices(std::vector<CommandInvocation> invocations);
    // The response defaults to the text itself.
    static CommandRoute clarification(std::string text,
                                      std::optional<std::string> assistantResponse = std::nullopt);
    // The model's proposals in its order: 1–64 of them (else CommandError), duplicates (equal
    // command and equal arguments) dropped keeping the first; one left gives `invocation`,
    // more give `choices`.
    static CommandRoute proposals(const std::vector<CommandInvocation>& invocations);

    Case kind() const { return kind_; }
    // The payload of `invocation`; nullptr otherwise.
    const CommandInvocation* invocationValue() const {
        return kind_ == Case::invocation ? &invocations_.front() : nullptr;
    }
    // The payload of `choices`; nullptr otherwise.
    const std::vector<CommandInvocation>* choicesValue() const {
        return kind_ == Case::choices ? &invocations_ : nullptr;
    }
    // The payload of `clarification`; nullptr otherwise.
    const CommandClarification* clarificationValue() const {
        return clarification_ ? &*clarification_ : nullptr;
    }

    friend bool operator==(const CommandRoute&, const CommandRoute&) = default;

private:
    CommandRoute() = default;
    Case kind_ = Case::choices;
    // One element for `invocation`, the choices for `choices`, empty for `clarification`.
    std::vector<CommandInvocation> invocations_;
    std::optional<CommandClarification> clarification_;
};

// A routing that failed after the model had run; keeps what the model produced.
class CommandRoutingFailure : public Error {
public:
    CommandRoutingFailure(std::string message, CommandModelDiagnostics diagnostics)
        : Error(std::move(message)), diagnostics_(std::move(diagnostics)) {}
    const CommandModelDiagnostics& diagnostics() const { return diagnostics_; }

private:
    CommandModelDiagnostics diagnostics_;
};

} // namespace vell

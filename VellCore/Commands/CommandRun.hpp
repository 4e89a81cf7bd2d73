#pragma once

// The stored record of one execution of an invocation. Its identity is the invocation's `id`
// (not stored separately), so saving a run again replaces the earlier record.

#include "VellCore/Commands/CommandInvocation.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct CommandRun {
    // Raw values are the case names.
    enum class Status {
        proposed,  // nothing has been started
        running,   // started, no outcome yet
        succeeded, // the script ran to its end
        failed,    // stopped before execution began
        unknown,   // failed or stopped after execution began; the effect is uncertain
    };

    CommandInvocation invocation;
    Status status = Status::proposed;
    // The script's output on success, otherwise why it stopped; empty while running.
    std::string detail;
    // How long a successful execution took.
    std::optional<double> durationSeconds;

    CommandRun() = default;
    // `durationSeconds` starts absent.
    CommandRun(CommandInvocation invocation, Status status, std::string detail)
        : invocation(std::move(invocation)), status(status), detail(std::move(detail)) {}

    const UUID& id() const { return invocation.id; }

    friend bool operator==(const CommandRun&, const CommandRun&) = default;
};

std::string_view rawValue(CommandRun::Status status);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<CommandRun::Status> fromRawValue<CommandRun::Status>(std::string_view text);
void encode(JSONEncoder& encoder, CommandRun::Status status);
void decode(const JSONDecoder& decoder, CommandRun::Status& status);

// "durationSeconds" written only when present; the other keys required.
void encode(JSONEncoder& encoder, const CommandRun& run);
void decode(const JSONDecoder& decoder, CommandRun& run);

} // namespace vell

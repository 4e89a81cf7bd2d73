#pragma once

// The one answer of the command-authoring channel to a CommandAuthoringRequest. Every field is
// optional: a success carries the fields of its operation, a failure carries `error` (and, for
// some failed test runs, `output` and `durationSeconds`). A value: any thread may build, copy
// or code it.

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandRun.hpp"
#include "VellCore/Commands/CommandSummary.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteSummaryWriteResult.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct CommandAuthoringResponse {
    // saveNoteSummary: the result of the save.
    std::optional<NoteSummaryWriteResult> noteSummary{};
    // list, searchRuns: the start of the next page, when more items follow.
    std::optional<std::int64_t> nextOffset{};
    // get, create, update: the full definition (as saved).
    std::optional<CommandDefinition> command{};
    // list: one page of command summaries.
    std::optional<std::vector<CommandSummary>> commands{};
    // searchRuns: one page of run summaries.
    std::optional<std::vector<CommandRunSummary>> runs{};
    // getRun: the whole run.
    std::optional<CommandRun> run{};
    // delete: the identifier of the deleted command.
    std::optional<UUID> deletedID{};
    // test: the text the run produced.
    std::optional<std::string> output{};
    // test: how long the run took, in seconds.
    std::optional<double> durationSeconds{};
    // validate: true when the definition passed.
    std::optional<bool> validated{};
    std::optional<CommandAuthoringError> error{};

    // An answer that carries only `error`.
    static CommandAuthoringResponse failure(CommandAuthoringError error);

    friend bool operator==(const CommandAuthoringResponse&,
                           const CommandAuthoringResponse&) = default;
};

// Every key written only when present; missing or null reads as absent. A nested record that
// does not read (an "error" without "message", a summary missing a field) fails the whole
// answer.
void encode(JSONEncoder& encoder, const CommandAuthoringResponse& response);
void decode(const JSONDecoder& decoder, CommandAuthoringResponse& response);

} // namespace vell

#pragma once

// One request of the command-authoring channel: the helper program sends it for every tool call
// that concerns commands, command runs or a note's summary, and the application answers it with
// one CommandAuthoringResponse. Only `operation` is required; the application reads the fields
// of that operation and ignores the rest. A value: any thread may build, copy or code it.

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/Commands/CommandRun.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteSummaryWriteRequest.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

struct CommandAuthoringRequest {
    // What the client asks for; written as the case name.
    enum class Operation {
        list,            // a page of command summaries
        get,             // one command's full definition
        validate,        // a check of a definition without saving it
        create,          // saving a new command
        update,          // replacing an existing command
        delete_,         // deleting a command (wire name "delete"; the keyword is taken)
        test,            // one real run of a saved command
        searchRuns,      // a page of run summaries
        getRun,          // one run in full
        saveNoteSummary, // saving or clearing a note's summary
    };

    // saveNoteSummary: the summary to write, with the summary revision the client read.
    std::optional<NoteSummaryWriteRequest> noteSummary{};
    // list, searchRuns: index of the first item of the page; absent or negative means 0.
    std::optional<std::int64_t> offset{};
    // getRun: the run to read.
    std::optional<UUID> runID{};
    // searchRuns: a text filter.
    std::optional<std::string> query{};
    // searchRuns: keeps only runs with this status.
    std::optional<CommandRun::Status> status{};
    Operation operation = Operation::list;
    // The command concerned; in searchRuns a filter.
    std::optional<UUID> commandID{};
    // The command revision the client last read.
    std::optional<UUID> expectedRevision{};
    // test: input values keyed by input name (free query text under "query").
    std::optional<CommandArguments> arguments{};
    // validate, create, update: the definition to check or save.
    std::optional<CommandDefinition> command{};

    friend bool operator==(const CommandAuthoringRequest&,
                           const CommandAuthoringRequest&) = default;
};

template <> struct RawValues<CommandAuthoringRequest::Operation> {
    using O = CommandAuthoringRequest::Operation;
    static constexpr std::pair<O, std::string_view> table[] = {
        {O::list, "list"},         {O::get, "get"},
        {O::validate, "validate"}, {O::create, "create"},
        {O::update, "update"},     {O::delete_, "delete"},
        {O::test, "test"},         {O::searchRuns, "searchRuns"},
        {O::getRun, "getRun"},     {O::saveNoteSummary, "saveNoteSummary"},
    };
};

// "operation" required (one of the ten wire names, case-sensitive); every other key written
// only when present, and missing or null reads as absent.
void encode(JSONEncoder& encoder, const CommandAuthoringRequest& request);
void decode(const JSONDecoder& decoder, CommandAuthoringRequest& request);

} // namespace vell

#pragma once

// The short list entries that answers of the command-authoring channel carry instead of full
// records: a command without its script and inputs, and a run without its invocation. Values,
// built from the full record and not changed afterwards.

#include "VellCore/Commands/CommandRun.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <string>

namespace vell {

struct CommandDefinition;

struct CommandSummary {
    UUID id;
    // The command's current revision.
    UUID revision;
    // The trigger phrase.
    std::string name;
    // The purpose text.
    std::string description;
    bool isEnabled = false;
    // The trigger phrase's tool name, or "invalid_command" when it yields none.
    std::string toolName;

    CommandSummary() = default;
    explicit CommandSummary(const CommandDefinition& definition);

    friend bool operator==(const CommandSummary&, const CommandSummary&) = default;
};

struct CommandRunSummary {
    // The run's identity, which is its invocation's.
    UUID id;
    UUID commandID;
    // The command's trigger phrase when the run was made.
    std::string name;
    // When the invocation was made.
    Date createdAt;
    CommandRun::Status status = CommandRun::Status::proposed;
    // The first 300 characters of the run's detail, cut without a mark.
    std::string detail;

    // The most characters of a run's detail a summary keeps.
    static constexpr std::size_t detailCharacterLimit = 300;

    CommandRunSummary() = default;
    explicit CommandRunSummary(const CommandRun& run);

    friend bool operator==(const CommandRunSummary&, const CommandRunSummary&) = default;
};

// Every key always written and required when reading.
void encode(JSONEncoder& encoder, const CommandSummary& summary);
void decode(const JSONDecoder& decoder, CommandSummary& summary);
void encode(JSONEncoder& encoder, const CommandRunSummary& summary);
void decode(const JSONDecoder& decoder, CommandRunSummary& summary);

} // namespace vell

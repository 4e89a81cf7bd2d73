#include "VellCore/Commands/CommandSummary.hpp"

#include "VellCore/Commands/CommandDefinition.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Graphemes.hpp"

namespace vell {

CommandSummary::CommandSummary(const CommandDefinition& definition)
    : id(definition.id), revision(definition.revision), name(definition.name),
      description(definition.description), isEnabled(definition.isEnabled),
      toolName(definition.toolName()) {}

CommandRunSummary::CommandRunSummary(const CommandRun& run)
    : id(run.invocation.id), commandID(run.invocation.command.id),
      name(run.invocation.command.name), createdAt(run.invocation.createdAt), status(run.status),
      detail(text::graphemePrefix(run.detail, detailCharacterLimit)) {}

void encode(JSONEncoder& encoder, const CommandSummary& summary) {
    encoder.field("id", summary.id);
    encoder.field("revision", summary.revision);
    encoder.field("name", summary.name);
    encoder.field("description", summary.description);
    encoder.field("isEnabled", summary.isEnabled);
    encoder.field("toolName", summary.toolName);
}

void decode(const JSONDecoder& decoder, CommandSummary& summary) {
    decoder.field("id", summary.id);
    decoder.field("revision", summary.revision);
    decoder.field("name", summary.name);
    decoder.field("description", summary.description);
    decoder.field("isEnabled", summary.isEnabled);
    decoder.field("toolName", summary.toolName);
}

void encode(JSONEncoder& encoder, const CommandRunSummary& summary) {
    encoder.field("id", summary.id);
    encoder.field("commandID", summary.commandID);
    encoder.field("name", summary.name);
    encoder.field("createdAt", summary.createdAt);
    encoder.field("status", summary.status);
    encoder.field("detail", summary.detail);
}

void decode(const JSONDecoder& decoder, CommandRunSummary& summary) {
    decoder.field("id", summary.id);
    decoder.field("commandID", summary.commandID);
    decoder.field("name", summary.name);
    decoder.field("createdAt", summary.createdAt);
    decoder.field("status", summary.status);
    decoder.field("detail", summary.detail);
}

} // namespace vell

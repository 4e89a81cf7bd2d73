#include "VellCore/Commands/CommandAuthoringResponse.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

CommandAuthoringResponse CommandAuthoringResponse::failure(CommandAuthoringError error) {
    CommandAuthoringResponse response;
    response.error = std::move(error);
    return response;
}

void encode(JSONEncoder& encoder, const CommandAuthoringResponse& response) {
    encoder.makeObject(); // the answer with no field is {}
    encoder.field("noteSummary", response.noteSummary);
    encoder.field("nextOffset", response.nextOffset);
    encoder.field("command", response.command);
    encoder.field("commands", response.commands);
    encoder.field("runs", response.runs);
    encoder.field("run", response.run);
    encoder.field("deletedID", response.deletedID);
    encoder.field("output", response.output);
    encoder.field("durationSeconds", response.durationSeconds);
    encoder.field("validated", response.validated);
    encoder.field("error", response.error);
}

void decode(const JSONDecoder& decoder, CommandAuthoringResponse& response) {
    decoder.field("noteSummary", response.noteSummary);
    decoder.field("nextOffset", response.nextOffset);
    decoder.field("command", response.command);
    decoder.field("commands", response.commands);
    decoder.field("runs", response.runs);
    decoder.field("run", response.run);
    decoder.field("deletedID", response.deletedID);
    decoder.field("output", response.output);
    decoder.field("durationSeconds", response.durationSeconds);
    decoder.field("validated", response.validated);
    decoder.field("error", response.error);
}

} // namespace vell

#include "VellCore/Commands/CommandAuthoringRequest.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const CommandAuthoringRequest& request) {
    encoder.field("noteSummary", request.noteSummary);
    encoder.field("offset", request.offset);
    encoder.field("runID", request.runID);
    encoder.field("query", request.query);
    encoder.field("status", request.status);
    encoder.field("operation", request.operation);
    encoder.field("commandID", request.commandID);
    encoder.field("expectedRevision", request.expectedRevision);
    encoder.field("arguments", request.arguments);
    encoder.field("command", request.command);
}

void decode(const JSONDecoder& decoder, CommandAuthoringRequest& request) {
    decoder.field("noteSummary", request.noteSummary);
    decoder.field("offset", request.offset);
    decoder.field("runID", request.runID);
    decoder.field("query", request.query);
    decoder.field("status", request.status);
    decoder.field("operation", request.operation);
    decoder.field("commandID", request.commandID);
    decoder.field("expectedRevision", request.expectedRevision);
    decoder.field("arguments", request.arguments);
    decoder.field("command", request.command);
}

} // namespace vell

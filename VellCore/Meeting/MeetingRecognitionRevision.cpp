#include "VellCore/Meeting/MeetingRecognitionRevision.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const MeetingRecognitionRange& value) {
    encoder.field("start", value.start);
    encoder.field("end", value.end);
}

void decode(const JSONDecoder& decoder, MeetingRecognitionRange& value) {
    decoder.field("start", value.start);
    decoder.field("end", value.end);
}

void encode(JSONEncoder& encoder, const MeetingRecognitionRevision& value) {
    encoder.field("utteranceID", value.utteranceID);
    encoder.field("number", value.number);
    encoder.field("state", value.state);
    encoder.field("content", value.content);
    encoder.field("isUtteranceEnd", value.isUtteranceEnd);
    encoder.field("textIsContentOnly", value.textIsContentOnly);
}

void decode(const JSONDecoder& decoder, MeetingRecognitionRevision& value) {
    decoder.field("utteranceID", value.utteranceID);
    decoder.field("number", value.number);
    decoder.field("state", value.state);
    decoder.field("content", value.content);
    decoder.field("isUtteranceEnd", value.isUtteranceEnd);
    decoder.field("textIsContentOnly", value.textIsContentOnly);
}

} // namespace vell

std::size_t std::hash<vell::MeetingRecognitionRange>::operator()(
    const vell::MeetingRecognitionRange& value) const noexcept {
    return vell::hashValues(value.start, value.end);
}

std::size_t std::hash<vell::MeetingRecognitionRevision>::operator()(
    const vell::MeetingRecognitionRevision& value) const noexcept {
    return vell::hashValues(value.utteranceID, value.number, value.state, value.content,
                            value.isUtteranceEnd, value.textIsContentOnly);
}

#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

void encode(JSONEncoder& encoder, const MeetingLiveTranscriptSegment& value) {
    encoder.field("id", value.id);
    encoder.field("recognition", value.recognition);
    encoder.field("alignment", value.alignment);
    encoder.field("sessionID", value.sessionID);
    encoder.field("track", value.track);
    encoder.field("startedAt", value.startedAt);
    encoder.field("duration", value.duration);
    encoder.field("transcript", value.transcript);
}

void decode(const JSONDecoder& decoder, MeetingLiveTranscriptSegment& value) {
    decoder.field("id", value.id);
    decoder.field("recognition", value.recognition);
    decoder.field("alignment", value.alignment);
    decoder.field("sessionID", value.sessionID);
    decoder.field("track", value.track);
    decoder.field("startedAt", value.startedAt);
    decoder.field("duration", value.duration);
    decoder.field("transcript", value.transcript);
}

} // namespace vell

std::size_t std::hash<vell::MeetingLiveTranscriptSegment>::operator()(
    const vell::MeetingLiveTranscriptSegment& value) const {
    return vell::hashValues(value.id, value.recognition, value.alignment, value.sessionID,
                            value.track, value.startedAt, value.duration, value.transcript);
}

#include "VellCore/Meeting/SpeakerTurn.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

bool operator==(const SpeakerTurn& a, const SpeakerTurn& b) {
    return text::canonicallyEqual(a.speakerID, b.speakerID) && a.startTime == b.startTime &&
           a.endTime == b.endTime;
}

void encode(JSONEncoder& encoder, const SpeakerTurn& value) {
    encoder.field("speakerID", value.speakerID);
    encoder.field("startTime", value.startTime);
    encoder.field("endTime", value.endTime);
}

void decode(const JSONDecoder& decoder, SpeakerTurn& value) {
    decoder.field("speakerID", value.speakerID);
    decoder.field("startTime", value.startTime);
    decoder.field("endTime", value.endTime);
}

} // namespace vell

std::size_t std::hash<vell::SpeakerTurn>::operator()(const vell::SpeakerTurn& value) const {
    return vell::hashValues(value.speakerID, value.startTime, value.endTime);
}

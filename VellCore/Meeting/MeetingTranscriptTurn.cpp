#include "VellCore/Meeting/MeetingTranscriptTurn.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

bool operator==(const MeetingTranscriptTurn& a, const MeetingTranscriptTurn& b) {
    return text::canonicallyEqual(a.id, b.id) && a.sourceID == b.sourceID &&
           a.sourceIDs == b.sourceIDs && a.track == b.track &&
           text::canonicallyEqual(a.speakerID, b.speakerID) && a.startTime == b.startTime &&
           a.endTime == b.endTime && text::canonicallyEqual(a.text, b.text) &&
           text::canonicallyEqual(a.unmodifiedText, b.unmodifiedText) &&
           a.precision == b.precision && a.tokens == b.tokens;
}

bool transcriptOrderLess(const MeetingTranscriptTurn& a, const MeetingTranscriptTurn& b) {
    if (a.startTime != b.startTime) {
        return a.startTime < b.startTime;
    }
    const auto trackA = rawValue(a.track);
    const auto trackB = rawValue(b.track);
    if (trackA != trackB) {
        return trackA < trackB;
    }
    return a.id < b.id;
}

} // namespace vell

std::size_t
std::hash<vell::MeetingTranscriptTurn>::operator()(const vell::MeetingTranscriptTurn& value) const {
    return vell::hashValues(value.id, value.sourceID, value.sourceIDs, value.track, value.speakerID,
                            value.startTime, value.endTime, value.text, value.unmodifiedText,
                            value.precision, value.tokens);
}

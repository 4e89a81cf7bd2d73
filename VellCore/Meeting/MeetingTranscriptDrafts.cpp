#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/MeetingCapture/MeetingTranscriptionJob.hpp"

#include <algorithm>

namespace vell {

void MeetingTranscript::discardDrafts(const MeetingTranscriptionJob& settledBy) {
    if (settledBy.audio.sessionID != sessionID_) {
        return;
    }
    if (!settledBy.recognition || settledBy.recognition->state == MeetingTextState::draft) {
        return;
    }
    const MeetingRecognitionRevision& settled = *settledBy.recognition;
    const auto removed = std::erase_if(sources, [&](const MeetingLiveTranscriptSegment& source) {
        return source.track == settledBy.track && source.recognition &&
               source.recognition->state == MeetingTextState::draft &&
               source.recognition->utteranceID == settled.utteranceID &&
               source.recognition->number <= settled.number;
    });
    if (removed > 0) {
        ++revision;
    }
}

} // namespace vell

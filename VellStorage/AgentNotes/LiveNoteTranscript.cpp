#include "VellStorage/AgentNotes/LiveNoteTranscript.hpp"

#include <utility>

namespace vell::storage {

NoteDocument withLiveTranscript(NoteDocument note, MeetingTranscript header,
                                const std::vector<MeetingLiveTranscriptSegment>& sources,
                                std::int64_t liveRevision) {
    for (const MeetingLiveTranscriptSegment& source : sources) {
        header.accept(source);
    }
    header.revision = liveRevision;
    note.transcript = header.plainText();
    note.meetingTranscript = std::move(header);
    return note;
}

} // namespace vell::storage

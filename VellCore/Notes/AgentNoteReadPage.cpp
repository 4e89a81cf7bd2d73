#include "VellCore/Notes/AgentNoteReadPage.hpp"

#include "VellCore/Notes/RecordSupport.hpp"

namespace vell {

bool operator==(const AgentNoteTextChunk& a, const AgentNoteTextChunk& b) {
    return text::canonicallyEqual(a.text, b.text) && a.startCharacter == b.startCharacter &&
           a.endCharacter == b.endCharacter && a.totalCharacters == b.totalCharacters;
}

bool operator==(const AgentNoteSummaryChunk& a, const AgentNoteSummaryChunk& b) {
    return a.chunk == b.chunk && text::canonicallyEqual(a.writtenBy, b.writtenBy) &&
           a.writtenAt == b.writtenAt;
}

bool operator==(const AgentNoteReadPage& a, const AgentNoteReadPage& b) {
    return a.id == b.id && a.kind == b.kind && text::canonicallyEqual(a.title, b.title) &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.hasAudio == b.hasAudio &&
           text::canonicallyEqual(a.revision, b.revision) && a.userNotes == b.userNotes &&
           a.transcript == b.transcript && a.returnedCharacters == b.returnedCharacters &&
           notes_detail::textsEqual(a.nextCursor, b.nextCursor) &&
           notes_detail::textsEqual(a.header, b.header) && a.summary == b.summary &&
           text::canonicallyEqual(a.summaryRevision, b.summaryRevision) &&
           a.noteMoments == b.noteMoments;
}

} // namespace vell

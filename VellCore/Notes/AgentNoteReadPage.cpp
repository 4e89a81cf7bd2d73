#include "VellCore/Notes/AgentNoteReadPage.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

namespace vell {

bool operator==(const AgentNoteTextChunk& a, const AgentNoteTextChunk& b) {
    return equalValues(a.text, b.text) && a.startCharacter == b.startCharacter &&
           a.endCharacter == b.endCharacter && a.totalCharacters == b.totalCharacters;
}

bool operator==(const AgentNoteSummaryChunk& a, const AgentNoteSummaryChunk& b) {
    return a.chunk == b.chunk && equalValues(a.writtenBy, b.writtenBy) &&
           a.writtenAt == b.writtenAt;
}

bool operator==(const AgentNoteReadPage& a, const AgentNoteReadPage& b) {
    return a.id == b.id && a.kind == b.kind && equalValues(a.title, b.title) &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.hasAudio == b.hasAudio &&
           equalValues(a.revision, b.revision) && a.userNotes == b.userNotes &&
           a.transcript == b.transcript && a.returnedCharacters == b.returnedCharacters &&
           equalValues(a.nextCursor, b.nextCursor) && equalValues(a.header, b.header) &&
           a.summary == b.summary && equalValues(a.summaryRevision, b.summaryRevision) &&
           a.noteMoments == b.noteMoments;
}

} // namespace vell

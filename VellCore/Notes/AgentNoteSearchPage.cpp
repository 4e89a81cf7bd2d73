#include "VellCore/Notes/AgentNoteSearchPage.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
bool operator==(const AgentNoteSnippet& a, const AgentNoteSnippet& b) {
    return a.field == b.field && equalValues(a.text, b.text);
}

bool operator==(const AgentNoteSearchMatch& a, const AgentNoteSearchMatch& b) {
    return a.id == b.id && a.kind == b.kind && equalValues(a.title, b.title) &&
           a.createdAt == b.createdAt && a.updatedAt == b.updatedAt && a.snippets == b.snippets &&
           a.hasUserNotes == b.hasUserNotes && a.hasTranscript == b.hasTranscript &&
           a.hasAudio == b.hasAudio;
}

bool operator==(const AgentNoteSearchPage& a, const AgentNoteSearchPage& b) {
    return a.notes == b.notes && equalValues(a.nextCursor, b.nextCursor);
}

} // namespace vell

#pragma once

// The answer to an agent application's note search: matching notes in the requested order, each
// with excerpts around the match, and a cursor while more follow. No JSON form of its own: the
// helper program maps it to its tool output. Values; callable from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteKind.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// The part of a note in which a search excerpt was found.
enum class AgentNoteField {
    title,      // the note's title
    userNotes,  // the notes the user typed
    transcript, // the transcript
    summary,    // the summary an agent application wrote
};

template <> struct RawValues<AgentNoteField> {
    static constexpr std::pair<AgentNoteField, std::string_view> table[] = {
        {AgentNoteField::title, "title"},
        {AgentNoteField::userNotes, "userNotes"},
        {AgentNoteField::transcript, "transcript"},
        {AgentNoteField::summary, "summary"},
    };
};

// One excerpt of a matching note.
struct AgentNoteSnippet {
    AgentNoteField field = AgentNoteField::title;
    // The excerpt around the match.
    std::string text;

    friend bool operator==(const AgentNoteSnippet& a, const AgentNoteSnippet& b);
};

// One note of a search page.
struct AgentNoteSearchMatch {
    ArtifactID id;
    NoteKind kind = NoteKind::voiceNote;
    std::string title;
    Date createdAt;
    Date updatedAt;
    // Excerpts of the fields in which the query matched; may be empty.
    std::vector<AgentNoteSnippet> snippets;
    // The note's typed notes are not empty.
    bool hasUserNotes = false;
    // The note's transcript is not empty.
    bool hasTranscript = false;
    // The note has an audio file.
    bool hasAudio = false;

    friend bool operator==(const AgentNoteSearchMatch& a, const AgentNoteSearchMatch& b);
};

struct AgentNoteSearchPage {
    // At most the request's `limit` notes, in the requested order.
    std::vector<AgentNoteSearchMatch> notes;
    // Present while more matches follow: the `cursor` of the next request, whose other fields
    // stay unchanged.
    std::optional<std::string> nextCursor;

    friend bool operator==(const AgentNoteSearchPage& a, const AgentNoteSearchPage& b);
};

} // namespace vell

#pragma once

// One page of one note for an agent application. The note reader fills a page from one budget of
// characters, in a fixed order: the notes text first, then the transcript, then the summary's
// Markdown, each continuing where the previous page stopped. A present range is never empty.
// Character counts and positions are user-perceived characters (grapheme clusters). No JSON form
// of its own: the helper program maps it to its tool output. Values; callable from any thread.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Notes/AgentNoteMoment.hpp"
#include "VellCore/Notes/NoteKind.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

// One contiguous range of a longer text.
struct AgentNoteTextChunk {
    // The characters of the range.
    std::string text;
    // Position of the range's first character in the whole text, from 0.
    std::int64_t startCharacter = 0;
    // Just past the range's last character: `startCharacter` plus the characters of `text`.
    std::int64_t endCharacter = 0;
    // The characters of the whole text, the same on every page of an unchanged text.
    std::int64_t totalCharacters = 0;

    friend bool operator==(const AgentNoteTextChunk& a, const AgentNoteTextChunk& b);
};

// One range of a note's summary, with the summary's attribution.
struct AgentNoteSummaryChunk {
    // The range of the summary's Markdown.
    AgentNoteTextChunk chunk;
    // The writer's name, as the summary records it.
    std::string writtenBy;
    Date writtenAt;

    friend bool operator==(const AgentNoteSummaryChunk& a, const AgentNoteSummaryChunk& b);
};

struct AgentNoteReadPage {
    ArtifactID id;
    NoteKind kind = NoteKind::voiceNote;
    std::string title;
    Date createdAt;
    Date updatedAt;
    // The note has an audio file.
    bool hasAudio = false;
    // The note revision over the texts this page's ranges are cut from.
    std::string revision;
    // The page's range of the notes text (the notes body of the note's Markdown files).
    std::optional<AgentNoteTextChunk> userNotes;
    // The page's range of the transcript.
    std::optional<AgentNoteTextChunk> transcript;
    // The characters in the page's ranges together; never above the request's maximum.
    std::int64_t returnedCharacters = 0;
    // Present while any of the three texts has characters beyond this page.
    std::optional<std::string> nextCursor;
    // The note's front matter, only on a page read without a cursor.
    std::optional<std::string> header;
    // The page's range of the summary; absent without a summary or when the page has none of it.
    std::optional<AgentNoteSummaryChunk> summary;
    // The summary revision: "none" when the note has no summary.
    std::string summaryRevision;
    std::vector<AgentNoteMoment> noteMoments;

    friend bool operator==(const AgentNoteReadPage& a, const AgentNoteReadPage& b);
};

} // namespace vell

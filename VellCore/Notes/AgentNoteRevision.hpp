#pragma once

// Revision strings handed to agent applications and compared when they come back, so that a
// paged read or a summary save notices a note that changed in between. The helper program and
// the application compute them independently, so the bytes hashed are an exchange format: change
// nothing here without changing both ends.
//
// A revision is 64 lower-case hexadecimal digits of a SHA-256 digest over a list of texts, each
// fed as its UTF-8 bytes followed by one 0x00 byte; a time enters the list as the decimal text of
// the 64 bits of its seconds-since-1970 double. The summary revision of a note without a summary
// is the literal "none". Pure functions, callable from any thread at once.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Notes/NoteSummary.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

class NoteDocument;

struct AgentNoteRevision {
    AgentNoteRevision() = delete;

    // The note revision over exactly these values (the texts are hashed unchanged; callers pass
    // the identifier as lower-case UUID text). The summary's origin is not covered.
    static std::string revision(std::string_view id, Date updatedAt, std::string_view title,
                                std::string_view userNotes, std::string_view transcript,
                                const std::optional<NoteSummary>& summary);
    // The note revision of a document over its plain notes text, with its identifier in
    // lower-case hyphenated form. (The note reader hashes the notes body of the note's Markdown
    // files instead, so the two agree only when those texts are equal.)
    static std::string revision(const NoteDocument& note);
    // "none" without a summary; otherwise the digest of its markdown, writer and time.
    static std::string summaryRevision(const std::optional<NoteSummary>& summary);

    // The text a time enters the digest as: the unsigned decimal of the bits of its
    // seconds-since-1970 double (1970-01-01T00:00:00Z gives "0").
    static std::string timeText(Date time);
};

} // namespace vell

#pragma once

// One note of the notes library: a voice note or a meeting note. The store keeps its JSON form in
// the database and in the note folder's document file, so that form is a stored format: a note
// written by an older version that lacks "userNotes", "userNotesRTF", "noteMoments" or "summary"
// must still load, and a malformed "userNotesRTF", "noteMoments" or "summary" never fails a note.
//
// Why `userNotes` and `userNotesRTF` are private: the rich-text form must never outlive a change
// of the plain text, or the note window would show (and the Markdown files would render) notes
// the user has since rewritten. `setUserNotes` with a different text (by canonical equivalence;
// any change, white space included) clears the rich text; the same text leaves it alone. So a
// caller replacing both forms sets the plain text first and the rich text second, or calls
// `replaceUserNotes`. The constructor and JSON decoding take both as given. Every other field is
// public; nothing here changes `updatedAt` — whoever edits a note sets it. `id`, `kind` and
// `createdAt` are fixed once a note exists: change them only by building a new note.
//
// A plain value: copies pass freely between threads and actors.

#include "VellCore/Calendar/CalendarEventSnapshot.hpp"
#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/Notes/NoteKind.hpp"
#include "VellCore/Notes/NoteMoment.hpp"
#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class NoteDocument {
public:
    NoteDocument() = default;
    // Every field but `noteMoments`, which starts empty and is set afterwards.
    NoteDocument(ArtifactID id, NoteKind kind, std::string title, std::string userNotes,
                 std::optional<Bytes> userNotesRTF, std::string transcript,
                 std::optional<MeetingTranscript> meetingTranscript,
                 std::optional<URL> audioFileURL, std::optional<ArtifactID> meetingCaptureID,
                 std::optional<CalendarEventSnapshot> calendarEvent,
                 std::optional<NoteSummary> summary, Date createdAt, Date updatedAt);

    // The note's identity, also its identity in lists.
    ArtifactID id;
    NoteKind kind = NoteKind::voiceNote;
    std::string title;

    // The user's own notes as plain text.
    const std::string& userNotes() const { return userNotes_; }
    // Clears `userNotesRTF` unless `notes` is the current text.
    void setUserNotes(std::string notes);
    // The same notes as RTF bytes; absent when they have no rich-text form.
    const std::optional<Bytes>& userNotesRTF() const { return userNotesRTF_; }
    void setUserNotesRTF(std::optional<Bytes> rtf) { userNotesRTF_ = std::move(rtf); }
    // Both forms at once, in the order that keeps the new rich text.
    void replaceUserNotes(std::string notes, std::optional<Bytes> rtf);

    // Paragraphs of the notes started while the note was recording.
    std::vector<NoteMoment> noteMoments;
    // The transcript as plain text.
    std::string transcript;
    // The structured meeting transcript, when the note has one.
    std::optional<MeetingTranscript> meetingTranscript;
    // The note's audio recording (a file URL).
    std::optional<URL> audioFileURL;
    // The meeting capture recorded for this note.
    std::optional<ArtifactID> meetingCaptureID;
    // The calendar event the note belongs to.
    std::optional<CalendarEventSnapshot> calendarEvent;
    // Written by an agent application or read from the note folder's summary file.
    std::optional<NoteSummary> summary;
    Date createdAt;
    // When the note's content last changed.
    Date updatedAt;

    // All fourteen fields in order; texts by canonical equivalence, so two copies that differ
    // only in `updatedAt` or in the rich-text bytes are unequal.
    friend bool operator==(const NoteDocument& a, const NoteDocument& b);

    friend void decode(const JSONDecoder& decoder, NoteDocument& note);

private:
    std::string userNotes_;
    std::optional<Bytes> userNotesRTF_;
};

// Keys are the field names, sorted. "userNotes" is always written; "noteMoments" only when the
// list is not empty; other optionals only when present ("userNotesRTF" as Base64).
void encode(JSONEncoder& encoder, const NoteDocument& note);
// Reads the keys in field order and stops at the first failure. A missing or null "userNotes"
// reads as empty text; "userNotesRTF", "noteMoments" and "summary" that are missing, null or
// malformed read as absent (an empty list for the moments, even when only one moment is bad).
void decode(const JSONDecoder& decoder, NoteDocument& note);

} // namespace vell

template <> struct std::hash<vell::NoteDocument> {
    std::size_t operator()(const vell::NoteDocument& note) const noexcept;
};

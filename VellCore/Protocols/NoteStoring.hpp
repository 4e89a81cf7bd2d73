#pragma once

// Where notes and their folders are kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error, except where a default below throws its own.
//
// The non-pure operations carry defaults written only through the other operations, so that a
// small store gets lookups, paging and the read-modify-write updates for free. The defaults
// hold no lock and are not atomic: the read that starts `attachMeetingCapture`,
// `updateMeetingTranscript`, `updateLiveMeetingTranscript` or `updateSummary` and its final
// `upsert` are separate operations, and other calls may run between them. A store whose
// revision checks must hold against concurrent writers supplies those operations itself. The
// only write a default makes is its single final `upsert`; an error before it leaves the store
// unchanged and reaches the caller as it was thrown.
//
// A conformer that supplies `updateContents` brings the shorter form back into its own scope
// with `using NoteStoring::updateContents;`.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Notes/NoteMoment.hpp"
#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Notes/NoteSummaryWriteResult.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellCore/Records/NotePage.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class NoteStoring : public virtual Actor {
public:
    // The folder that holds the note's files. Default: absent (the store keeps no folders).
    virtual Task<std::optional<URL>> directory(ArtifactID id);

    // The first note of `notes()` with that id; absent when none. Default: from `notes()`.
    virtual Task<std::optional<NoteDocument>> note(ArtifactID id);

    // Points the note at a meeting capture: its `meetingCaptureID` becomes the capture's id and
    // its `audioFileURL` the file of the capture's primary audio (absent without one); nothing
    // else changes, `updatedAt` included. Returns the changed note; absent, with nothing
    // written, when no note has the id. Default: `note(id)`, then `upsert`.
    virtual Task<std::optional<NoteDocument>> attachMeetingCapture(ArtifactID id,
                                                                   MeetingCaptureArtifact capture);

    // The first note of `notes()` whose `meetingCaptureID` is present and equal to the
    // argument; absent when none. Default: from `notes()`.
    virtual Task<std::optional<NoteDocument>> noteWithMeetingCaptureID(ArtifactID meetingCaptureID);

    // Every stored note.
    virtual Task<std::vector<NoteDocument>> notes() = 0;

    // One page of the notes that match `matching`, most recently updated first, after `after`.
    // Default: computed from `notes()` (see `notePage`) under the user's current locale.
    virtual Task<NotePage> page(std::string matching, std::optional<NotePageCursor> after,
                                std::int64_t limit);

    // Stores `note`, replacing a stored note with the same id.
    virtual Task<void> upsert(NoteDocument note) = 0;

    // Replaces the note's contents; an absent `noteMoments` keeps the stored moments. Returns
    // the note as stored afterwards, absent when no note has the id.
    virtual Task<std::optional<NoteDocument>>
    updateContents(ArtifactID id, std::string title, std::string userNotes,
                   std::optional<Bytes> userNotesRTF,
                   std::optional<std::vector<NoteMoment>> noteMoments, std::string transcript,
                   Date updatedAt) = 0;

    // The shorter form: `updateContents` with the moments left as they are.
    Task<std::optional<NoteDocument>> updateContents(ArtifactID id, std::string title,
                                                     std::string userNotes,
                                                     std::optional<Bytes> userNotesRTF,
                                                     std::string transcript, Date updatedAt);

    // Replaces the note's meeting transcript with `document` and its `transcript` with the
    // document's plain text; `updatedAt` becomes the later of the note's and the argument.
    // A stale document (same session as the stored transcript, lower revision) leaves the note
    // as stored and returns it. Absent, with nothing written, when no note has the id.
    // Default: `notes()`, then `upsert`.
    virtual Task<std::optional<NoteDocument>>
    updateMeetingTranscript(ArtifactID id, MeetingTranscript document, Date updatedAt);

    // Folds one live segment into the note's meeting transcript: `header` with the stored
    // transcript's sources (none without one), `source` merged in when present, the header's
    // revision kept; then `updateMeetingTranscript`, whose staleness rule so applies with the
    // header's revision. Returns normally, writing nothing, when no note has the id.
    virtual Task<void>
    updateLiveMeetingTranscript(ArtifactID id, MeetingTranscript header,
                                std::optional<MeetingLiveTranscriptSegment> source, Date updatedAt);

    // Stores `note` and returns it; when it has a calendar event and a stored note already has
    // that event's key, returns the stored note unchanged instead (inside one write), so an
    // event never gets two notes.
    virtual Task<NoteDocument> noteOrCreate(NoteDocument note) = 0;

    // The note whose calendar event has that `eventKey`; absent when none.
    virtual Task<std::optional<NoteDocument>>
    noteWithCalendarEventKey(std::string calendarEventKey) = 0;

    // Removes the note.
    virtual Task<void> deleteNote(ArtifactID id) = 0;

    // Lets the note's folder settle after writes. Default: does nothing.
    virtual Task<void> settleFolder(ArtifactID id);

    // Sets or (with an absent summary) removes the note's summary; nothing else changes,
    // `updatedAt` included. With `expectedSummaryRevision`, fails with
    // NoteSummaryUpdateError::summaryChanged, writing nothing, when the note's current summary
    // revision differs. Fails with NoteSummaryUpdateError::noteNotFound when no note has the id.
    // Default: `note(id)`, then `upsert`.
    virtual Task<NoteSummaryWriteResult>
    updateSummary(ArtifactID id, std::optional<NoteSummary> summary,
                  std::optional<std::string> expectedSummaryRevision);
};

// The in-memory page of the `page` default, over the full list `notes`: `matching` trimmed of
// white space and line breaks; an empty query matches all, otherwise a note matches when its
// title, typed notes or transcript contains it case-insensitively under `locale`. Ordered by
// (`updatedAt`, id as lower-case UUID text), greatest first; the page takes max(limit, 1) of the
// notes after the cursor; the next cursor names the page's last note when notes were left over.
NotePage notePage(const std::vector<NoteDocument>& notes, std::string_view matching,
                  const std::optional<NotePageCursor>& after, std::int64_t limit,
                  const text::Locale& locale);

} // namespace vell

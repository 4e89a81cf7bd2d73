#pragma once

// The row-level steps the store's note, live-transcript, paging and deletion operations share:
// reading a note through its folder and merging its live meeting transcript in, writing a whole
// note (row, search row, staged folder revision), keeping the note limit, and storing one live
// transcript segment. Each runs on the store actor's connection, inside or outside the caller's
// transaction as the caller decides; failures pass through unchanged.

#include "VellCore/Meeting/MeetingLiveTranscriptSegment.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::storage::note_rows {

// An identifier as the store binds it: lower-case hyphenated UUID text.
SQLiteValue idValue(const ArtifactID& id);
// A date as the time columns hold it: seconds since 1970.
SQLiteValue timeValue(Date date);

// The note as its folder holds it, or none without a row.
std::optional<NoteDocument> rawNote(SQLiteDatabase& db, const ArtifactID& id);
// `rawNote` with the live meeting transcript merged in.
std::optional<NoteDocument> storedNote(SQLiteDatabase& db, const ArtifactID& id);
// The note with its live meeting transcript (when it has one) merged in: the live header with
// every live source accepted, the header's stored revision, the transcript text from it, and
// `updatedAt` from the row. Writes nothing.
NoteDocument hydrateLiveTranscript(SQLiteDatabase& db, NoteDocument note);
// Every payload of column 0 of `sql`, read through the note folders and hydrated, in row order;
// the first failure fails the whole read.
std::vector<NoteDocument> readNotes(SQLiteDatabase& db, std::string_view sql,
                                    const SQLiteValues& values = {});

// How a whole-note write meets a stored row with the same id.
enum class NoteWrite {
    // The stored row is deleted first, and with it the note's live transcript rows.
    replace,
    // A stored row fails the write with the database's constraint error.
    abort,
    // The stored row is changed in place: its live transcript rows stay.
    inPlace,
};

// Writes the whole note: stages its folder (its Markdown rendered from `projection` when
// given), writes its row and replaces its search row. A write
// that would take the calendar event of another note fails with a storage failure and writes
// nothing: the unique event key would otherwise silently delete that other note.
void writeNote(SQLiteDatabase& db, const NoteDocument& note, NoteWrite mode,
               const std::optional<NoteDocument>& projection = std::nullopt);

// With a limit, removes every note after the newest `maximum` by update time, with its search
// row and (after the commit) its folder.
void enforceMaximumNotes(SQLiteDatabase& db, const std::optional<std::int64_t>& maximum);

// The key of a segment's row in `meeting_live_sources`: its track, ":" and the utterance id
// (or, without a recognition, the segment id) as lower-case text.
std::string liveSourceKey(const MeetingLiveTranscriptSegment& segment);
// Stores one segment for a note, merged with the stored revision of the same source; writes
// nothing when the merge changes nothing.
void writeLiveSource(SQLiteDatabase& db, const MeetingLiveTranscriptSegment& segment,
                     const ArtifactID& noteID);

} // namespace vell::storage::note_rows

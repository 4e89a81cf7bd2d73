// A meeting note's transcript while it records: the header in `meeting_live_documents`, one row
// per utterance in `meeting_live_sources`, merged into the note on every read. The note folder
// is not rewritten for these writes; the finished transcript replaces the note whole, and the
// replaced row takes the live rows with it.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"

#include <algorithm>

namespace vell::storage {

using note_rows::idValue;

namespace {

Bytes headerPayload(const MeetingTranscript& header) {
    MeetingTranscript stored = header;
    stored.sources.clear();
    return encodePayload(stored);
}

// Whether a note without live rows may start them from `header`: always without a transcript
// document; otherwise only for the same session while it is still live and not newer.
bool maySeed(const NoteDocument& note, const MeetingTranscript& header) {
    if (!note.meetingTranscript) {
        return true;
    }
    const MeetingTranscript& stored = *note.meetingTranscript;
    return stored.sessionID() == header.sessionID() &&
           stored.transcriptionStatus == MeetingTranscriptionStatus::live &&
           header.revision >= stored.revision;
}

// Inside the transaction: false when the write does not apply and nothing may change.
bool prepareLiveDocument(SQLiteDatabase& db, const ArtifactID& id,
                         const MeetingTranscript& header) {
    if (db.scalarInt("SELECT COUNT(*) FROM meeting_live_documents WHERE note_id = ?",
                     {idValue(id)}) > 0) {
        return header.revision >=
               db.scalarInt("SELECT revision FROM meeting_live_documents WHERE note_id = ?",
                            {idValue(id)});
    }
    const std::optional<NoteDocument> note = note_rows::rawNote(db, id);
    if (!note || !maySeed(*note, header)) {
        return false;
    }
    db.execute("INSERT INTO meeting_live_documents (note_id, revision, payload) VALUES (?, ?, ?)",
               {idValue(id), SQLiteValue::integer(header.revision),
                SQLiteValue::blob(headerPayload(header))});
    if (note->meetingTranscript) {
        for (const MeetingLiveTranscriptSegment& source : note->meetingTranscript->sources) {
            note_rows::writeLiveSource(db, source, id);
        }
    }
    return true;
}

} // namespace

Task<void>
SQLiteStore::updateLiveMeetingTranscript(ArtifactID id, MeetingTranscript header,
                                         std::optional<MeetingLiveTranscriptSegment> source,
                                         Date updatedAt) {
    if (source && source->sessionID != header.sessionID()) {
        co_return;
    }
    auto work = [&](SQLiteDatabase& db) {
        db.transaction([&] {
            if (!prepareLiveDocument(db, id, header)) {
                return;
            }
            if (source) {
                note_rows::writeLiveSource(db, *source, id);
                db.execute("UPDATE meeting_live_documents SET revision = ? WHERE note_id = ?",
                           {SQLiteValue::integer(header.revision), idValue(id)});
            } else {
                db.execute("UPDATE meeting_live_documents SET revision = ?, payload = ? WHERE "
                           "note_id = ?",
                           {SQLiteValue::integer(header.revision),
                            SQLiteValue::blob(headerPayload(header)), idValue(id)});
            }
            db.execute("UPDATE notes SET updated_at = MAX(updated_at, ?) WHERE id = ?",
                       {note_rows::timeValue(updatedAt), idValue(id)});
        });
    };
    co_await perform(work);
}

Task<std::optional<NoteDocument>>
SQLiteStore::updateMeetingTranscript(ArtifactID id, MeetingTranscript document, Date updatedAt) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&]() -> std::optional<NoteDocument> {
            std::optional<NoteDocument> note = note_rows::storedNote(db, id);
            if (!note) {
                return std::nullopt;
            }
            if (note->meetingTranscript &&
                note->meetingTranscript->sessionID() == document.sessionID() &&
                document.revision < note->meetingTranscript->revision) {
                return note; // stale: a live revision counts, since the note is hydrated
            }
            note->transcript = document.plainText();
            note->meetingTranscript = document;
            note->updatedAt = std::max(updatedAt, note->updatedAt);
            note_rows::writeNote(db, *note, note_rows::NoteWrite::replace);
            return note;
        });
    };
    co_return co_await perform(work);
}

} // namespace vell::storage

// The store's notes: reading, whole-note writes and the in-place edits of contents, summary and
// folder name. Live meeting transcripts, paging and deletion have files of their own.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteSummaryUpdateError.hpp"
#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"

namespace vell::storage {

using note_rows::idValue;
using note_rows::timeValue;

Task<std::optional<URL>> SQLiteStore::directory(ArtifactID id) {
    auto work = [&](SQLiteDatabase& db) -> std::optional<URL> {
        const auto payloads =
            db.queryBlobs("SELECT payload FROM notes WHERE id = ?", {idValue(id)});
        if (payloads.empty()) {
            return std::nullopt;
        }
        const auto folder = db.noteFiles().directory(payloads.front());
        if (!folder) {
            return std::nullopt;
        }
        return URL::fileURL(folder->string(), true);
    };
    co_return co_await perform(work);
}

Task<std::optional<NoteDocument>> SQLiteStore::note(ArtifactID id) {
    auto work = [&](SQLiteDatabase& db) { return note_rows::storedNote(db, id); };
    co_return co_await perform(work);
}

Task<std::optional<NoteDocument>>
SQLiteStore::attachMeetingCapture(ArtifactID id, MeetingCaptureArtifact capture) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&]() -> std::optional<NoteDocument> {
            std::optional<NoteDocument> note = note_rows::storedNote(db, id);
            if (!note) {
                return std::nullopt;
            }
            note->meetingCaptureID = capture.id;
            const auto primary = capture.primaryAudio();
            note->audioFileURL = primary ? std::optional<URL>(primary->fileURL) : std::nullopt;
            note_rows::writeNote(db, *note, note_rows::NoteWrite::replace);
            return note;
        });
    };
    co_return co_await perform(work);
}

Task<std::optional<NoteDocument>>
SQLiteStore::noteWithMeetingCaptureID(ArtifactID meetingCaptureID) {
    auto work = [&](SQLiteDatabase& db) -> std::optional<NoteDocument> {
        auto found = note_rows::readNotes(
            db, "SELECT payload FROM notes WHERE meeting_capture_id = ? LIMIT 1",
            {idValue(meetingCaptureID)});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    };
    co_return co_await perform(work);
}

Task<std::vector<NoteDocument>> SQLiteStore::notes() {
    auto work = [](SQLiteDatabase& db) {
        return note_rows::readNotes(db, "SELECT payload FROM notes ORDER BY updated_at DESC");
    };
    co_return co_await perform(work);
}

Task<void> SQLiteStore::upsert(NoteDocument note) {
    auto work = [&](SQLiteDatabase& db) {
        db.transaction([&] {
            note_rows::writeNote(db, note, note_rows::NoteWrite::replace);
            note_rows::enforceMaximumNotes(db, maximumNotes());
        });
    };
    co_await perform(work);
}

Task<std::optional<NoteDocument>> SQLiteStore::updateContents(
    ArtifactID id, std::string title, std::string userNotes, std::optional<Bytes> userNotesRTF,
    std::optional<std::vector<NoteMoment>> noteMoments, std::string transcript, Date updatedAt) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&]() -> std::optional<NoteDocument> {
            std::optional<NoteDocument> note = note_rows::rawNote(db, id);
            if (!note) {
                return std::nullopt;
            }
            note->title = title;
            note->replaceUserNotes(userNotes, userNotesRTF);
            if (noteMoments) {
                note->noteMoments = *noteMoments;
            }
            // A meeting note's text always follows its transcript document.
            note->transcript =
                note->meetingTranscript ? note->meetingTranscript->plainText() : transcript;
            note->updatedAt = updatedAt;
            NoteDocument projection = note_rows::hydrateLiveTranscript(db, *note);
            projection.updatedAt = updatedAt;
            const Bytes payload = db.prepareNote(*note, projection, false);
            db.execute("UPDATE notes SET title = ?, user_notes = ?, transcript = ?, updated_at = "
                       "?, payload = ? WHERE id = ?",
                       {SQLiteValue::text(note->title), SQLiteValue::text(note->userNotes()),
                        SQLiteValue::text(note->transcript), timeValue(updatedAt),
                        SQLiteValue::blob(payload), idValue(id)});
            db.execute(
                "UPDATE notes_fts SET title = ?, user_notes = ?, transcript = ? WHERE id = ?",
                {SQLiteValue::text(note->title), SQLiteValue::text(note->userNotes()),
                 SQLiteValue::text(note->transcript), idValue(id)});
            return note_rows::hydrateLiveTranscript(db, std::move(*note));
        });
    };
    co_return co_await perform(work);
}

Task<NoteDocument> SQLiteStore::noteOrCreate(NoteDocument note) {
    if (!note.calendarEvent) {
        NoteDocument stored = note;
        co_await upsert(std::move(stored));
        co_return note;
    }
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&]() -> NoteDocument {
            auto found = note_rows::readNotes(
                db, "SELECT payload FROM notes WHERE calendar_event_key = ? LIMIT 1",
                {SQLiteValue::text(note.calendarEvent->eventKey())});
            if (!found.empty()) {
                return std::move(found.front());
            }
            note_rows::writeNote(db, note, note_rows::NoteWrite::abort);
            note_rows::enforceMaximumNotes(db, maximumNotes());
            return note;
        });
    };
    co_return co_await perform(work);
}

Task<std::optional<NoteDocument>>
SQLiteStore::noteWithCalendarEventKey(std::string calendarEventKey) {
    auto work = [&](SQLiteDatabase& db) -> std::optional<NoteDocument> {
        auto found = note_rows::readNotes(
            db, "SELECT payload FROM notes WHERE calendar_event_key = ? LIMIT 1",
            {SQLiteValue::text(calendarEventKey)});
        if (found.empty()) {
            return std::nullopt;
        }
        return std::move(found.front());
    };
    co_return co_await perform(work);
}

Task<void> SQLiteStore::deleteNote(ArtifactID id) {
    co_await deleteContent(id);
}

Task<void> SQLiteStore::settleFolder(ArtifactID id) {
    auto work = [&](SQLiteDatabase& db) {
        db.transaction([&] {
            const auto previous =
                db.queryBlobs("SELECT payload FROM notes WHERE id = ?", {idValue(id)});
            if (previous.empty()) {
                return;
            }
            const std::optional<NoteDocument> note = note_rows::rawNote(db, id);
            if (!note || !db.noteFiles().pendingRename(*note, previous.front())) {
                return;
            }
            const NoteDocument projection = note_rows::hydrateLiveTranscript(db, *note);
            const Bytes payload = db.prepareNote(*note, projection, true);
            db.execute("UPDATE notes SET payload = ? WHERE id = ?",
                       {SQLiteValue::blob(payload), idValue(id)});
        });
    };
    co_await perform(work);
}

Task<NoteSummaryWriteResult>
SQLiteStore::updateSummary(ArtifactID id, std::optional<NoteSummary> summary,
                           std::optional<std::string> expectedSummaryRevision) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&] {
            std::optional<NoteDocument> note = note_rows::rawNote(db, id);
            if (!note) {
                throw NoteSummaryUpdateError::noteNotFound();
            }
            if (expectedSummaryRevision &&
                *expectedSummaryRevision != AgentNoteRevision::summaryRevision(note->summary)) {
                throw NoteSummaryUpdateError::summaryChanged();
            }
            NoteDocument projection = note_rows::hydrateLiveTranscript(db, *note);
            note->summary = summary;
            projection.summary = summary;
            const Bytes payload = db.prepareNote(*note, projection, false);
            db.execute("UPDATE notes SET payload = ? WHERE id = ?",
                       {SQLiteValue::blob(payload), idValue(id)});
            db.execute(
                "UPDATE notes_fts SET summary = ? WHERE id = ?",
                {SQLiteValue::text(summary ? summary->markdown : std::string()), idValue(id)});
            return NoteSummaryWriteResult{id, AgentNoteRevision::summaryRevision(summary), summary};
        });
    };
    co_return co_await perform(work);
}

} // namespace vell::storage

#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Meeting/MeetingTranscript.hpp"
#include "VellStorage/AgentNotes/LiveNoteTranscript.hpp"
#include "VellStorage/History/HistoryRows.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"
#include "VellStorage/Search/SearchRows.hpp"

namespace vell::storage::note_rows {

namespace {

SQLiteValue optionalText(const std::optional<std::string>& text) {
    return text ? SQLiteValue::text(*text) : SQLiteValue::null();
}

// The search row holds the texts a search can find; one row per note.
void replaceSearchRow(SQLiteDatabase& db, const NoteDocument& note) {
    deleteSearchRows("notes_fts", idValue(note.id), db);
    db.execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary) VALUES (?, ?, "
               "?, ?, ?)",
               {idValue(note.id), SQLiteValue::text(note.title),
                SQLiteValue::text(note.userNotes()), SQLiteValue::text(note.transcript),
                SQLiteValue::text(note.summary ? note.summary->markdown : std::string())});
}

// The unique index on the event key would make a REPLACE delete whichever other note holds the
// key, with its folder reference, search row and live transcript: refuse instead.
void requireOwnCalendarEvent(SQLiteDatabase& db, const NoteDocument& note) {
    if (!note.calendarEvent) {
        return;
    }
    const auto holders =
        db.queryBlobs("SELECT id FROM notes WHERE calendar_event_key = ? AND id <> ? LIMIT 1",
                      {SQLiteValue::text(note.calendarEvent->eventKey()), idValue(note.id)});
    if (!holders.empty()) {
        throw VellError::storageFailure("Another note already belongs to this calendar event.",
                                        std::nullopt);
    }
}

constexpr std::string_view noteColumns =
    "(id, kind, title, user_notes, transcript, audio_url, meeting_capture_id, "
    "calendar_event_key, created_at, updated_at, payload)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, "
    "?)";

std::string insertStatement(NoteWrite mode) {
    switch (mode) {
    case NoteWrite::replace:
        return "INSERT OR REPLACE INTO notes\n  " + std::string(noteColumns);
    case NoteWrite::abort:
        return "INSERT OR ABORT INTO notes\n  " + std::string(noteColumns);
    case NoteWrite::inPlace:
        break;
    }
    // An upsert updates the row where it is: no delete, so nothing cascades to the live rows.
    return "INSERT INTO notes\n  " + std::string(noteColumns) +
           "\nON CONFLICT(id) DO UPDATE SET kind = excluded.kind, title = excluded.title, "
           "user_notes = excluded.user_notes, transcript = excluded.transcript, audio_url = "
           "excluded.audio_url, meeting_capture_id = excluded.meeting_capture_id, "
           "calendar_event_key = excluded.calendar_event_key, created_at = excluded.created_at, "
           "updated_at = excluded.updated_at, payload = excluded.payload";
}

} // namespace

SQLiteValue idValue(const ArtifactID& id) {
    return SQLiteValue::text(id.rawValue.description());
}

SQLiteValue timeValue(Date date) {
    return SQLiteValue::real(date.timeIntervalSince1970());
}

std::optional<NoteDocument> rawNote(SQLiteDatabase& db, const ArtifactID& id) {
    const auto payloads =
        db.queryBlobs("SELECT payload FROM notes WHERE id = ? LIMIT 1", {idValue(id)});
    if (payloads.empty()) {
        return std::nullopt;
    }
    return readNotePayload(db, payloads.front());
}

std::optional<NoteDocument> storedNote(SQLiteDatabase& db, const ArtifactID& id) {
    std::optional<NoteDocument> note = rawNote(db, id);
    if (note) {
        note = hydrateLiveTranscript(db, std::move(*note));
    }
    return note;
}

NoteDocument hydrateLiveTranscript(SQLiteDatabase& db, NoteDocument note) {
    const SQLiteValues id{idValue(note.id)};
    const auto headers =
        db.queryBlobs("SELECT payload FROM meeting_live_documents WHERE note_id = ?", id);
    if (headers.empty()) {
        return note;
    }
    std::vector<MeetingLiveTranscriptSegment> sources;
    for (const Bytes& source : db.queryBlobs(
             "SELECT payload FROM meeting_live_sources WHERE note_id = ? ORDER BY source_key",
             id)) {
        sources.push_back(decodePayload<MeetingLiveTranscriptSegment>(source));
    }
    note = withLiveTranscript(
        std::move(note), decodePayload<MeetingTranscript>(headers.front()), sources,
        db.scalarInt("SELECT revision FROM meeting_live_documents WHERE note_id = ?", id));
    const auto rows =
        db.queryPayloadRows("SELECT payload, updated_at, id FROM notes WHERE id = ?", id);
    if (!rows.empty()) {
        note.updatedAt = Date::fromUnixTime(rows.front().sortValue);
    }
    return note;
}

std::vector<NoteDocument> readNotes(SQLiteDatabase& db, std::string_view sql,
                                    const SQLiteValues& values) {
    std::vector<NoteDocument> notes;
    for (const Bytes& payload : db.queryBlobs(sql, values)) {
        notes.push_back(hydrateLiveTranscript(db, readNotePayload(db, payload)));
    }
    return notes;
}

void writeNote(SQLiteDatabase& db, const NoteDocument& note, NoteWrite mode,
               const std::optional<NoteDocument>& projection) {
    requireOwnCalendarEvent(db, note);
    const Bytes payload = db.prepareNote(note, projection, false);
    std::optional<std::string> calendarKey;
    if (note.calendarEvent) {
        calendarKey = note.calendarEvent->eventKey();
    }
    db.execute(insertStatement(mode),
               {idValue(note.id), SQLiteValue::text(std::string(rawValue(note.kind))),
                SQLiteValue::text(note.title), SQLiteValue::text(note.userNotes()),
                SQLiteValue::text(note.transcript),
                note.audioFileURL ? SQLiteValue::text(note.audioFileURL->absoluteString())
                                  : SQLiteValue::null(),
                note.meetingCaptureID ? idValue(*note.meetingCaptureID) : SQLiteValue::null(),
                optionalText(calendarKey), timeValue(note.createdAt), timeValue(note.updatedAt),
                SQLiteValue::blob(payload)});
    replaceSearchRow(db, note);
}

void enforceMaximumNotes(SQLiteDatabase& db, const std::optional<std::int64_t>& maximum) {
    if (!maximum) {
        return;
    }
    const SQLiteValues offset{SQLiteValue::integer(*maximum)};
    for (const NoteDocument& note : readNotes(
             db, "SELECT payload FROM notes ORDER BY updated_at DESC LIMIT -1 OFFSET ?", offset)) {
        db.removeNoteFiles(note.id);
    }
    db.execute("DELETE FROM notes WHERE id IN (\n  SELECT id FROM notes ORDER BY updated_at DESC "
               "LIMIT -1 OFFSET ?\n)",
               offset);
    removeOrphanedSearchRows("notes_fts", db);
}

std::string liveSourceKey(const MeetingLiveTranscriptSegment& segment) {
    const ArtifactID& identity =
        segment.recognition ? segment.recognition->utteranceID : segment.id;
    return std::string(rawValue(segment.track)) + ":" + identity.rawValue.description();
}

void writeLiveSource(SQLiteDatabase& db, const MeetingLiveTranscriptSegment& segment,
                     const ArtifactID& noteID) {
    const std::string key = liveSourceKey(segment);
    const auto stored = db.queryBlobs(
        "SELECT payload FROM meeting_live_sources WHERE note_id = ? AND source_key = ?",
        {idValue(noteID), SQLiteValue::text(key)});
    std::optional<MeetingLiveTranscriptSegment> existing;
    if (!stored.empty()) {
        existing = decodePayload<MeetingLiveTranscriptSegment>(stored.front());
    }
    MeetingTranscript merging(MeetingTranscript::Contents{.sessionID = segment.sessionID,
                                                          .startedAt = segment.startedAt});
    if (existing) {
        merging.accept(*existing);
    }
    merging.accept(segment);
    if (merging.sources.empty()) {
        return;
    }
    const MeetingLiveTranscriptSegment& merged = merging.sources.front();
    if (existing && merged == *existing) {
        return;
    }
    db.execute("INSERT OR REPLACE INTO meeting_live_sources (note_id, source_key, payload) VALUES "
               "(?, ?, ?)",
               {idValue(noteID), SQLiteValue::text(key), SQLiteValue::blob(encodePayload(merged))});
}

} // namespace vell::storage::note_rows

#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictationRecord.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include <cctype>
#include <chrono>
#include <cmath>
#include <exception>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace vell::storage {

namespace {

using Step = void (*)(SQLiteDatabase&);

SQLiteValue lowerID(const ArtifactID& id) {
    return SQLiteValue::text(id.rawValue.description());
}
SQLiteValue upperID(const UUID& id) {
    return SQLiteValue::text(id.uuidString());
}

void setVersion(SQLiteDatabase& db, int version) {
    db.execute("PRAGMA user_version = " + std::to_string(version));
}

// A row the step passes over: its stored payload stays as it is.
void recordSkippedRow(SQLiteDatabase& db, int step, const char* table, const std::string& id,
                      const std::exception_ptr& error) {
    db.eventLog()("store_migration_row_skipped", "step " + std::to_string(step) + ", " + table +
                                                     " " + id + ": " + describeForEventLog(error));
}

void step1(SQLiteDatabase& db) {
    db.execute("CREATE TABLE dictation_history (\n  id TEXT PRIMARY KEY NOT NULL,\n  session_id "
               "TEXT NOT NULL,\n  created_at REAL NOT NULL,\n  audio_url TEXT NOT NULL,\n  "
               "payload BLOB NOT NULL\n)");
    db.execute("CREATE INDEX dictation_history_created_at ON dictation_history(created_at DESC)");
    db.execute("CREATE TABLE notes (\n  id TEXT PRIMARY KEY NOT NULL,\n  kind TEXT NOT NULL,\n  "
               "title TEXT NOT NULL,\n  transcript TEXT NOT NULL,\n  summary TEXT NOT NULL,\n  "
               "audio_url TEXT,\n  meeting_capture_id TEXT,\n  created_at REAL NOT NULL,\n  "
               "updated_at REAL NOT NULL,\n  payload BLOB NOT NULL\n)");
    db.execute("CREATE INDEX notes_updated_at ON notes(updated_at DESC)");
    db.execute("CREATE INDEX notes_kind ON notes(kind)");
    db.execute("CREATE TABLE dictionary_terms (\n  id TEXT PRIMARY KEY NOT NULL,\n  canonical TEXT "
               "NOT NULL COLLATE NOCASE,\n  updated_at REAL NOT NULL,\n  payload BLOB NOT NULL\n)");
    db.execute("CREATE INDEX dictionary_terms_canonical ON dictionary_terms(canonical COLLATE "
               "NOCASE)");
    db.execute(
        "CREATE TABLE meeting_captures (\n  id TEXT PRIMARY KEY NOT NULL,\n  session_id TEXT "
        "NOT NULL,\n  started_at REAL NOT NULL,\n  ended_at REAL NOT NULL,\n  "
        "system_audio_url TEXT NOT NULL,\n  microphone_audio_url TEXT,\n  payload BLOB NOT "
        "NULL\n)");
    db.execute("CREATE INDEX meeting_captures_started_at ON meeting_captures(started_at DESC)");
    db.execute("CREATE TABLE meeting_analyses (\n  id TEXT PRIMARY KEY NOT NULL,\n  "
               "meeting_capture_id TEXT NOT NULL,\n  created_at REAL NOT NULL,\n  payload BLOB NOT "
               "NULL\n)");
    db.execute("CREATE INDEX meeting_analyses_capture ON meeting_analyses(meeting_capture_id)");
    db.execute("CREATE INDEX meeting_analyses_created_at ON meeting_analyses(created_at DESC)");
    setVersion(db, 1);
}

void step2(SQLiteDatabase& db) {
    db.execute(
        "ALTER TABLE dictation_history ADD COLUMN final_transcript TEXT NOT NULL DEFAULT ''");
    db.execute("ALTER TABLE dictation_history ADD COLUMN model_id TEXT NOT NULL DEFAULT ''");
    // Every row is decoded before any is updated.
    std::vector<DictationRecord> records;
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, created_at, id FROM dictation_history")) {
        try {
            records.push_back(decodePayload<DictationRecord>(row.payload));
        } catch (const std::exception&) {
            recordSkippedRow(db, 2, "dictation_history", row.id, std::current_exception());
        }
    }
    for (const DictationRecord& record : records) {
        db.execute("UPDATE dictation_history SET final_transcript = ?, model_id = ? WHERE id = ?",
                   {SQLiteValue::text(record.finalTranscript), SQLiteValue::text(record.modelID),
                    upperID(record.id)});
    }
    db.execute("CREATE VIRTUAL TABLE dictation_history_fts USING fts5(\n  id UNINDEXED,\n  "
               "transcript,\n  model_id,\n  tokenize = 'unicode61 remove_diacritics 2'\n)");
    db.execute("INSERT INTO dictation_history_fts (id, transcript, model_id)\nSELECT id, "
               "final_transcript, model_id FROM dictation_history");
    db.execute("CREATE VIRTUAL TABLE notes_fts USING fts5(\n  id UNINDEXED,\n  title,\n  "
               "transcript,\n  summary,\n  tokenize = 'unicode61 remove_diacritics 2'\n)");
    db.execute("INSERT INTO notes_fts (id, title, transcript, summary)\nSELECT id, title, "
               "transcript, summary FROM notes");
    setVersion(db, 2);
}

void step3(SQLiteDatabase& db) {
    db.execute("DROP TABLE IF EXISTS legacy_imports");
    setVersion(db, 3);
}

void step4(SQLiteDatabase& db) {
    db.execute("ALTER TABLE dictation_history ADD COLUMN word_count INTEGER NOT NULL DEFAULT 0");
    db.execute("ALTER TABLE dictation_history ADD COLUMN audio_duration REAL NOT NULL DEFAULT 0");
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, created_at, id FROM dictation_history")) {
        DictationRecord record;
        try {
            record = decodePayload<DictationRecord>(row.payload);
        } catch (const std::exception&) {
            recordSkippedRow(db, 4, "dictation_history", row.id, std::current_exception());
            continue;
        }
        const double duration =
            std::isnan(record.audioDuration) || record.audioDuration < 0 ? 0 : record.audioDuration;
        db.execute("UPDATE dictation_history SET word_count = ?, audio_duration = ? WHERE id = ?",
                   {SQLiteValue::integer(record.wordCount()), SQLiteValue::real(duration),
                    upperID(record.id)});
    }
    setVersion(db, 4);
}

void step5(SQLiteDatabase& db) {
    db.execute("ALTER TABLE notes ADD COLUMN user_notes TEXT NOT NULL DEFAULT ''");
    db.execute("DROP TABLE notes_fts");
    db.execute("CREATE VIRTUAL TABLE notes_fts USING fts5(\n  id UNINDEXED,\n  title,\n  "
               "user_notes,\n  transcript,\n  summary,\n  tokenize = 'unicode61 "
               "remove_diacritics 2'\n)");
    db.execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary)\nSELECT id, "
               "title, user_notes, transcript, summary FROM notes");
    setVersion(db, 5);
}

void step6(SQLiteDatabase& db) {
    db.execute("ALTER TABLE notes ADD COLUMN calendar_event_key TEXT");
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, updated_at, id FROM notes")) {
        std::optional<NoteDocument> note;
        try {
            note = readNotePayload(db, row.payload);
        } catch (const std::exception&) {
            recordSkippedRow(db, 6, "notes", row.id, std::current_exception());
            continue;
        }
        if (!note->calendarEvent) {
            continue;
        }
        const std::string key = note->calendarEvent->eventKey();
        // Two notes of one event would fail the unique index below and with it every start:
        // the first note keeps the event, the others are left without one.
        if (db.scalarInt("SELECT COUNT(*) FROM notes WHERE calendar_event_key = ?",
                         {SQLiteValue::text(key)}) > 0) {
            db.eventLog()("store_migration_row_skipped",
                          "step 6, notes " + row.id + ": calendar event of another note");
            continue;
        }
        db.execute("UPDATE notes SET calendar_event_key = ? WHERE id = ?",
                   {SQLiteValue::text(key), lowerID(note->id)});
    }
    db.execute("CREATE UNIQUE INDEX notes_calendar_event_key\nON notes(calendar_event_key) WHERE "
               "calendar_event_key IS NOT NULL");
    db.execute("CREATE TABLE calendar_events (\n  event_key TEXT PRIMARY KEY NOT NULL,\n  provider "
               "TEXT NOT NULL,\n  account_id TEXT NOT NULL,\n  start_at REAL NOT NULL,\n  end_at "
               "REAL NOT NULL,\n  payload BLOB NOT NULL\n)");
    db.execute("CREATE INDEX calendar_events_start_at ON calendar_events(start_at ASC)");
    db.execute("CREATE INDEX calendar_events_end_at ON calendar_events(end_at ASC)");
    db.execute("CREATE TABLE calendar_sync_state (\n  provider TEXT PRIMARY KEY NOT NULL,\n  "
               "account_id TEXT NOT NULL,\n  synced_at REAL NOT NULL\n)");
    setVersion(db, 6);
}

void step7(SQLiteDatabase& db) {
    setVersion(db, 7);
}
void step8(SQLiteDatabase& db) {
    setVersion(db, 8);
}

void step9(SQLiteDatabase& db) {
    db.execute("CREATE TABLE dictation_history_v9 (\n  id TEXT PRIMARY KEY NOT NULL,\n  session_id "
               "TEXT NOT NULL,\n  created_at REAL NOT NULL,\n  audio_url TEXT,\n  payload BLOB NOT "
               "NULL,\n  final_transcript TEXT NOT NULL DEFAULT '',\n  model_id TEXT NOT NULL "
               "DEFAULT '',\n  word_count INTEGER NOT NULL DEFAULT 0,\n  audio_duration REAL NOT "
               "NULL DEFAULT 0\n)");
    db.execute("INSERT INTO dictation_history_v9\n  (id, session_id, created_at, audio_url, "
               "payload, final_transcript, model_id, word_count, audio_duration)\nSELECT id, "
               "session_id, created_at, audio_url, payload, final_transcript, model_id, "
               "word_count, audio_duration\nFROM dictation_history");
    db.execute("DROP TABLE dictation_history");
    db.execute("ALTER TABLE dictation_history_v9 RENAME TO dictation_history");
    db.execute("CREATE INDEX dictation_history_created_at ON dictation_history(created_at DESC)");
    setVersion(db, 9);
}

void step10(SQLiteDatabase& db) {
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, updated_at, id FROM notes")) {
        Bytes rewritten;
        try {
            rewritten = encodePayload(readNotePayload(db, row.payload));
        } catch (const std::exception&) {
            recordSkippedRow(db, 10, "notes", row.id, std::current_exception());
            continue;
        }
        db.execute("UPDATE notes SET payload = ? WHERE id = ?",
                   {SQLiteValue::blob(std::move(rewritten)), SQLiteValue::text(row.id)});
    }
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, created_at, id FROM meeting_analyses")) {
        Bytes rewritten;
        try {
            rewritten = encodePayload(decodePayload<MeetingAnalysisRecord>(row.payload));
        } catch (const std::exception&) {
            recordSkippedRow(db, 10, "meeting_analyses", row.id, std::current_exception());
            continue;
        }
        db.execute("UPDATE meeting_analyses SET payload = ? WHERE id = ?",
                   {SQLiteValue::blob(std::move(rewritten)), SQLiteValue::text(row.id)});
    }
    db.execute("DROP TABLE IF EXISTS notes_fts");
    if (db.scalarInt("SELECT COUNT(*) FROM pragma_table_info('notes') WHERE name = 'summary'") >=
        1) {
        db.execute("ALTER TABLE notes DROP COLUMN summary");
    }
    db.execute("CREATE VIRTUAL TABLE notes_fts USING fts5(\n  id UNINDEXED,\n  title,\n  "
               "user_notes,\n  transcript,\n  tokenize = 'unicode61 remove_diacritics 2'\n)");
    db.execute("INSERT INTO notes_fts (id, title, user_notes, transcript)\nSELECT id, title, "
               "user_notes, transcript FROM notes");
    setVersion(db, 10);
}

void step11(SQLiteDatabase& db) {
    db.execute("DROP TABLE IF EXISTS dictation_history_fts");
    db.execute("CREATE VIRTUAL TABLE dictation_history_fts USING fts5(\n  id UNINDEXED,\n  "
               "created_at UNINDEXED,\n  word_count UNINDEXED,\n  audio_duration UNINDEXED,\n  "
               "transcript,\n  model_id,\n  tokenize = 'unicode61 remove_diacritics 2',\n  prefix "
               "= '2 3 4'\n)");
    db.execute("INSERT INTO dictation_history_fts\n  (rowid, id, created_at, word_count, "
               "audio_duration, transcript, model_id)\nSELECT\n  CAST(created_at * 1000 AS "
               "INTEGER)\n    + ROW_NUMBER() OVER (\n        PARTITION BY CAST(created_at * 1000 "
               "AS INTEGER) ORDER BY id\n      ) - 1,\n  id, created_at, word_count, "
               "audio_duration, final_transcript, model_id\nFROM dictation_history");
    setVersion(db, 11);
}

void step12(SQLiteDatabase& db) {
    db.execute("CREATE TABLE note_generation (id INTEGER PRIMARY KEY CHECK (id = 1), revision "
               "INTEGER NOT NULL)");
    db.execute("INSERT INTO note_generation VALUES (1, 0)");
    for (const char* operation : {"INSERT", "UPDATE", "DELETE"}) {
        std::string lower(operation);
        for (char& c : lower)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        db.execute("CREATE TRIGGER notes_generation_" + lower + " AFTER " + operation +
                   " ON notes\nBEGIN UPDATE note_generation SET revision = revision + 1 WHERE id "
                   "= 1; END");
    }
    setVersion(db, 12);
}

void step13(SQLiteDatabase& db) {
    db.execute("CREATE TABLE meeting_live_documents (\n  note_id TEXT PRIMARY KEY NOT NULL "
               "REFERENCES notes(id) ON DELETE CASCADE,\n  revision INTEGER NOT NULL, payload BLOB "
               "NOT NULL)");
    db.execute("CREATE TABLE meeting_live_sources (\n  note_id TEXT NOT NULL REFERENCES "
               "meeting_live_documents(note_id) ON DELETE CASCADE,\n  source_key TEXT NOT NULL, "
               "payload BLOB NOT NULL,\n  PRIMARY KEY (note_id, source_key))");
    setVersion(db, 13);
}

void step14(SQLiteDatabase& db) {
    setVersion(db, 14);
}
void step15(SQLiteDatabase& db) {
    setVersion(db, 15);
}

void step16(SQLiteDatabase& db) {
    db.execute("CREATE TABLE IF NOT EXISTS commands (id TEXT PRIMARY KEY, payload BLOB NOT NULL)");
    db.execute("CREATE TABLE IF NOT EXISTS command_runs (id TEXT PRIMARY KEY, created_at REAL NOT "
               "NULL, payload BLOB NOT NULL)");
    setVersion(db, 16);
}

void step17(SQLiteDatabase& db) {
    db.execute("CREATE TABLE IF NOT EXISTS command_default_seeds (id TEXT PRIMARY KEY)");
    setVersion(db, 17);
}

void step18(SQLiteDatabase& db) {
    db.execute("CREATE TABLE IF NOT EXISTS launcher_settings (id INTEGER PRIMARY KEY CHECK (id = "
               "1), payload BLOB NOT NULL)");
    db.execute("CREATE TABLE IF NOT EXISTS launcher_history (id TEXT PRIMARY KEY, created_at "
               "INTEGER NOT NULL, payload BLOB NOT NULL)");
    setVersion(db, 18);
}

void step19(SQLiteDatabase& db) {
    db.execute("CREATE TABLE IF NOT EXISTS note_file_deletions (id TEXT PRIMARY KEY, payload BLOB "
               "NOT NULL)");
    for (const SQLitePayloadRow& row :
         db.queryPayloadRows("SELECT payload, updated_at, id FROM notes")) {
        std::optional<NoteDocument> note;
        try {
            note = readNotePayload(db, row.payload);
        } catch (const std::exception&) {
            recordSkippedRow(db, 19, "notes", row.id, std::current_exception());
            continue;
        }
        // A statement that fails fails the step; a note whose folder cannot be written keeps
        // its whole document in the row, which every reader still accepts.
        Bytes reference;
        try {
            reference = db.prepareNote(*note, std::nullopt, false);
        } catch (const LocalStorageFailure&) {
            throw;
        } catch (const std::exception&) {
            recordSkippedRow(db, 19, "notes", row.id, std::current_exception());
            continue;
        }
        db.execute("UPDATE notes SET payload = ? WHERE id = ?",
                   {SQLiteValue::blob(std::move(reference)), SQLiteValue::text(row.id)});
    }
    setVersion(db, 19);
}

void step20(SQLiteDatabase& db) {
    db.execute("DROP TABLE IF EXISTS notes_fts");
    db.execute("CREATE VIRTUAL TABLE notes_fts USING fts5(\n  id UNINDEXED,\n  title,\n  "
               "user_notes,\n  transcript,\n  summary,\n  tokenize = 'unicode61 "
               "remove_diacritics 2'\n)");
    db.execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary)\nSELECT id, "
               "title, user_notes, transcript, '' FROM notes");
    setVersion(db, 20);
}

constexpr Step steps[] = {step1,  step2,  step3,  step4,  step5,  step6,  step7,
                          step8,  step9,  step10, step11, step12, step13, step14,
                          step15, step16, step17, step18, step19, step20};
static_assert(std::size(steps) == currentSchemaVersion);

// Two connections switching a new file to the write-ahead log at the same moment: SQLite refuses
// one of them at once, without its busy wait, as waiting could deadlock. Retried for as long as
// a busy wait would last.
void enableWriteAheadLog(SQLiteDatabase& database) {
    constexpr int pause = 20;
    for (int waited = 0;; waited += pause) {
        try {
            database.execute("PRAGMA journal_mode = WAL");
            return;
        } catch (const LocalStorageFailure& failure) {
            if (failure.code() != SQLITE_BUSY ||
                waited >= SQLiteDatabase::busyTimeoutMilliseconds) {
                throw;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
    }
}

} // namespace

void migrateSchema(SQLiteDatabase& database, std::int64_t targetVersion) {
    enableWriteAheadLog(database);
    database.execute("PRAGMA foreign_keys = ON");
    database.execute("PRAGMA synchronous = NORMAL");
    const std::int64_t version = database.scalarInt("PRAGMA user_version");
    if (version > currentSchemaVersion) {
        throw VellError::storageFailure(
            "Unsupported database schema " + std::to_string(version),
            DiagnosticCause(DiagnosticCause::Reason::storageSchemaUnsupported,
                            DiagnosticCause::Domain::none, std::nullopt));
    }
    for (std::int64_t step = std::max<std::int64_t>(version, 0) + 1; step <= targetVersion;
         ++step) {
        database.transaction([&] {
            // Another connection that opened the file at the same time may have run this step
            // while this one waited for the write lock.
            if (database.scalarInt("PRAGMA user_version") < step) {
                steps[step - 1](database);
            }
        });
    }
    if (targetVersion == currentSchemaVersion) {
        database.execute("CREATE TABLE IF NOT EXISTS snippets (id TEXT PRIMARY KEY, trigger TEXT "
                         "NOT NULL, updated_at REAL NOT NULL, payload BLOB NOT NULL)");
    }
}

} // namespace vell::storage

#pragma once

// A data folder with the application's database at the current schema, written the way the
// application writes it (a note row with its staged folder and its search row, live transcript
// rows, capture rows), and the helper's read-only store opened beside it.

#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/tests/Meeting/MeetingTranscriptFixtures.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"
#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"
#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::storage::testing {

using vell::testing::TemporaryFolder;

inline SQLiteValue lowerText(const ArtifactID& id) {
    return SQLiteValue::text(id.rawValue.description());
}

inline NoteDocument makeNote(NoteKind kind, std::string title, std::string notes,
                             std::string transcript, Date created, Date updated) {
    return NoteDocument(ArtifactID{UUID::random()}, kind, std::move(title), std::move(notes),
                        std::nullopt, std::move(transcript), std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, std::nullopt, created, updated);
}

inline NoteSummary summaryOf(std::string markdown) {
    return NoteSummary{.markdown = std::move(markdown),
                       .writtenBy = "Claude",
                       .writtenAt = Date(800000000),
                       .origin = std::nullopt};
}

class AgentNotesTest : public ::testing::Test {
protected:
    AgentNotesTest() {
        openApplication();
        migrateSchema(db());
    }

    // The application's connection: opened, or closed as when the application quits (the
    // write-ahead log is then checkpointed and removed).
    SQLiteDatabase& db() { return *writer_; }
    void openApplication() {
        writer_ = std::make_unique<SQLiteDatabase>(databaseURL(), [](std::string, std::string) {});
    }
    void closeApplication() { writer_.reset(); }

    std::filesystem::path databaseURL() const { return folder / "vell.sqlite"; }

    std::unique_ptr<ReadOnlyNoteStore> openStore() {
        return std::make_unique<ReadOnlyNoteStore>(databaseURL(),
                                                   ReadOnlyNoteStore::Options{.timeZone = "UTC"});
    }
    void closeStore() { store_.reset(); }
    ReadOnlyNoteStore& store() {
        if (!store_)
            store_ = openStore();
        return *store_;
    }

    AgentNoteSearchPage search(AgentNoteSearchRequest request) {
        return blockingWait(store().searchNotes(std::move(request)));
    }
    AgentNoteReadPage read(AgentNoteReadRequest request) {
        return blockingWait(store().readNote(std::move(request)));
    }

    // A whole-note write as the application's store does it: folder staged, row replaced, search
    // row replaced, all in one transaction.
    void writeNote(const NoteDocument& note) {
        db().transaction([&] {
            const Bytes payload = db().prepareNote(note, std::nullopt, false);
            db().execute(
                "INSERT OR REPLACE INTO notes\n  (id, kind, title, user_notes, transcript, "
                "audio_url, meeting_capture_id, calendar_event_key, created_at, updated_at, "
                "payload)\nVALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {lowerText(note.id), SQLiteValue::text(std::string(rawValue(note.kind))),
                 SQLiteValue::text(note.title), SQLiteValue::text(note.userNotes()),
                 SQLiteValue::text(note.transcript),
                 note.audioFileURL ? SQLiteValue::text(note.audioFileURL->absoluteString())
                                   : SQLiteValue::null(),
                 note.meetingCaptureID ? lowerText(*note.meetingCaptureID) : SQLiteValue::null(),
                 SQLiteValue::null(), SQLiteValue::real(note.createdAt.timeIntervalSince1970()),
                 SQLiteValue::real(note.updatedAt.timeIntervalSince1970()),
                 SQLiteValue::blob(payload)});
            db().execute("DELETE FROM notes_fts WHERE id = ?", {lowerText(note.id)});
            db().execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary) "
                         "VALUES (?, ?, ?, ?, ?)",
                         {lowerText(note.id), SQLiteValue::text(note.title),
                          SQLiteValue::text(note.userNotes()), SQLiteValue::text(note.transcript),
                          SQLiteValue::text(note.summary ? note.summary->markdown : "")});
        });
    }

    // A live transcript for a recording meeting note: the header row, one row per source and the
    // note's update time raised, as the application's live writes leave them.
    void writeLive(const ArtifactID& noteID, MeetingTranscript header, std::int64_t revision,
                   const std::vector<MeetingLiveTranscriptSegment>& sources, Date updatedAt) {
        header.sources.clear();
        db().transaction([&] {
            db().execute("INSERT OR REPLACE INTO meeting_live_documents (note_id, revision, "
                         "payload) VALUES (?, ?, ?)",
                         {lowerText(noteID), SQLiteValue::integer(revision),
                          SQLiteValue::text(PayloadCoding::encode(header))});
            for (const auto& source : sources) {
                const ArtifactID key =
                    source.recognition ? source.recognition->utteranceID : source.id;
                db().execute("INSERT OR REPLACE INTO meeting_live_sources (note_id, source_key, "
                             "payload) VALUES (?, ?, ?)",
                             {lowerText(noteID),
                              SQLiteValue::text(std::string(rawValue(source.track)) + ":" +
                                                key.rawValue.description()),
                              SQLiteValue::text(PayloadCoding::encode(source))});
            }
            db().execute("UPDATE notes SET updated_at = MAX(updated_at, ?) WHERE id = ?",
                         {SQLiteValue::real(updatedAt.timeIntervalSince1970()), lowerText(noteID)});
        });
    }

    void writeCapture(const ArtifactID& id, double startedAt, double endedAt) {
        db().execute("INSERT INTO meeting_captures (id, session_id, started_at, ended_at, "
                     "system_audio_url, microphone_audio_url, payload) VALUES (?, ?, ?, ?, "
                     "'file:///a.caf', NULL, X'7B7D')",
                     {lowerText(id), SQLiteValue::text(UUID::random().description()),
                      SQLiteValue::real(startedAt), SQLiteValue::real(endedAt)});
    }

    void deleteNote(const ArtifactID& id) {
        db().execute("DELETE FROM notes WHERE id = ?", {lowerText(id)});
        db().execute("DELETE FROM notes_fts WHERE id = ?", {lowerText(id)});
    }

    TemporaryFolder folder;

private:
    std::unique_ptr<SQLiteDatabase> writer_;
    std::unique_ptr<ReadOnlyNoteStore> store_;
};

// A live segment of the meeting fixtures' session whose text is `words`.
inline MeetingLiveTranscriptSegment liveSegment(int id, const std::vector<std::string>& words,
                                                double offset = 0) {
    std::vector<double> starts;
    for (std::size_t i = 0; i < words.size(); ++i)
        starts.push_back(static_cast<double>(i));
    return meeting_test::segment(
        {.id = id, .offset = offset, .tokens = meeting_test::words(words, starts)});
}

inline AgentNoteSearchRequest searchFor(std::string query, std::int64_t limit = 50,
                                        AgentNoteSort sort = AgentNoteSort::relevance) {
    AgentNoteSearchRequest request;
    request.query = std::move(query);
    request.limit = limit;
    request.sort = sort;
    return request;
}

inline AgentNoteReadRequest readOf(const ArtifactID& id, std::int64_t maximumCharacters,
                                   std::optional<std::string> cursor = std::nullopt) {
    return AgentNoteReadRequest{
        .id = id, .maximumCharacters = maximumCharacters, .cursor = std::move(cursor)};
}

// Runs `body` and returns the AgentNoteStoreError it threw; fails the test when it threw none.
template <class Body> std::optional<AgentNoteStoreError> storeErrorOf(Body&& body) {
    try {
        body();
    } catch (const AgentNoteStoreError& error) {
        return error;
    }
    ADD_FAILURE() << "no AgentNoteStoreError thrown";
    return std::nullopt;
}

} // namespace vell::storage::testing

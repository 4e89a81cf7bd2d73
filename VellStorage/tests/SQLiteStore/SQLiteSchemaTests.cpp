#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"
#include "VellStorage/NoteFiles/NoteFiles.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"
#include "VellStorage/tests/SQLiteStore/SchemaFixtures.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>

namespace vell::storage {
namespace {

using testing::SchemaFixture;
using testing::TemporaryFolder;

struct EventLogRecorder {
    std::vector<std::pair<std::string, std::string>> events;
    StorageEventLog log() {
        return [this](std::string kind, std::string detail) {
            events.emplace_back(std::move(kind), std::move(detail));
        };
    }
};

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

class SchemaTest : public ::testing::Test {
protected:
    std::unique_ptr<SQLiteDatabase> open(const char* name = "vell.sqlite") {
        return std::make_unique<SQLiteDatabase>(folder / name, recorder.log());
    }
    std::vector<std::string> freshSchema() {
        auto fresh = std::make_unique<SQLiteDatabase>(folder / "fresh/vell.sqlite");
        migrateSchema(*fresh);
        return testing::schemaObjects(*fresh);
    }
    TemporaryFolder folder;
    EventLogRecorder recorder;
    SchemaFixture fixture = SchemaFixture::make();
};

TEST_F(SchemaTest, ANewFileEndsAtTheCurrentVersionWithOneGenerationRow) {
    auto db = open();
    migrateSchema(*db);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM note_generation"), 1);
    EXPECT_EQ(db->scalarInt("SELECT revision FROM note_generation WHERE id = 1"), 0);
    const char* tables[] = {"dictation_history",
                            "dictation_history_fts",
                            "notes",
                            "notes_fts",
                            "note_generation",
                            "note_file_deletions",
                            "meeting_live_documents",
                            "meeting_live_sources",
                            "dictionary_terms",
                            "snippets",
                            "meeting_captures",
                            "meeting_analyses",
                            "calendar_events",
                            "calendar_sync_state",
                            "commands",
                            "command_runs",
                            "command_default_seeds",
                            "launcher_settings",
                            "launcher_history"};
    for (const char* table : tables) {
        EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND "
                                "name = ?",
                                {SQLiteValue::text(table)}),
                  1)
            << table;
    }
    EXPECT_EQ(text(db->queryBlobs("PRAGMA journal_mode")[0]), "wal");
    EXPECT_EQ(db->scalarInt("PRAGMA foreign_keys"), 1);
    EXPECT_EQ(db->scalarInt("PRAGMA synchronous"), 1);

    // A second open changes nothing.
    const auto before = testing::schemaObjects(*db);
    migrateSchema(*db);
    EXPECT_EQ(testing::schemaObjects(*db), before);
    EXPECT_TRUE(recorder.events.empty());
}

TEST_F(SchemaTest, EveryOlderVersionMigratesToTheFreshSchemaWithItsRowsCarriedOver) {
    const auto fresh = freshSchema();
    for (std::int64_t version = 1; version < 20; ++version) {
        SCOPED_TRACE("from version " + std::to_string(version));
        const std::string name = "v" + std::to_string(version) + "/vell.sqlite";
        {
            auto db = open(name.c_str());
            migrateSchema(*db, version);
            ASSERT_EQ(db->scalarInt("PRAGMA user_version"), version);
            try {
                testing::writeFixtureRows(*db, version, fixture);
            } catch (const std::exception& e) {
                FAIL() << e.what() << " writing rows of version " << version;
            }
        }
        auto db = open(name.c_str());
        migrateSchema(*db);
        EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
        EXPECT_EQ(testing::schemaObjects(*db), fresh);

        // History: the derived columns and the search rows, ids ordered within a millisecond.
        const auto history = db->queryBlobs(
            "SELECT final_transcript || '|' || model_id || '|' || word_count || '|' || "
            "audio_duration FROM dictation_history ORDER BY id");
        ASSERT_EQ(history.size(), 2u);
        EXPECT_EQ(text(history[0]), "  Ship the   quarterly report |parakeet-v3|4|12.5");
        EXPECT_EQ(text(history[1]), "second entry|parakeet-v3|7|0.0");
        const auto searchRows = db->queryBlobs(
            "SELECT rowid || ' ' || id FROM dictation_history_fts WHERE dictation_history_fts "
            "MATCH 'quar*' OR dictation_history_fts MATCH 'second' ORDER BY rowid");
        ASSERT_EQ(searchRows.size(), 2u);
        EXPECT_EQ(text(searchRows[0]), "1714557600250 " + fixture.dictation.id.uuidString());
        EXPECT_EQ(text(searchRows[1]), "1714557600251 " + fixture.sameMillisecond.id.uuidString());

        // Notes: the payload references a published folder revision holding the document.
        const auto payloads = db->queryBlobs("SELECT payload FROM notes");
        ASSERT_EQ(payloads.size(), 1u);
        EXPECT_EQ(text(payloads[0]).rfind("{\"noteFile\":", 0), 0u) << text(payloads[0]);
        NoteFiles files(AppSupportPaths(db->url().parent_path()).notetaker);
        EXPECT_EQ(files.read(text(payloads[0])), fixture.note);
        const auto folderPath = files.directory(text(payloads[0]));
        ASSERT_TRUE(folderPath);
        EXPECT_TRUE(std::filesystem::exists(*folderPath / "notes.md"));
        EXPECT_EQ(text(db->queryBlobs("SELECT calendar_event_key FROM notes")[0]),
                  fixture.note.calendarEvent->eventKey());
        EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH "
                                "'quarterly' AND summary = ''"),
                  1);
        // The user's notes are searchable from version 5 on; older rows keep an empty column.
        EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'hiring'"),
                  version >= 5 ? 1 : 0);

        // Analyses: rewritten in the current form.
        EXPECT_EQ(db->queryBlobs("SELECT payload FROM meeting_analyses")[0],
                  encodePayload(fixture.analysis));
        EXPECT_TRUE(recorder.events.empty());
    }
}

TEST_F(SchemaTest, AFileNewerThanThisBuildIsRefusedUntouched) {
    auto db = open();
    db->execute("PRAGMA user_version = 21");
    try {
        migrateSchema(*db);
        FAIL() << "expected a failure";
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "Unsupported database schema 21");
        ASSERT_TRUE(error.cause());
        EXPECT_EQ(error.cause()->reason(), DiagnosticCause::Reason::storageSchemaUnsupported);
    }
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 21);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM sqlite_master"), 0);
}

TEST_F(SchemaTest, AFailedStepRollsBackAloneAndTheNextOpenResumesWithIt) {
    auto db = open();
    migrateSchema(*db, 5);
    // Something in the way of step 6.
    db->execute("CREATE TABLE calendar_events (x)");
    EXPECT_THROW(migrateSchema(*db), LocalStorageFailure);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 5);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM pragma_table_info('notes') WHERE name = "
                            "'calendar_event_key'"),
              0);
    db->execute("DROP TABLE calendar_events");
    migrateSchema(*db);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
    EXPECT_EQ(testing::schemaObjects(*db), freshSchema());
}

TEST_F(SchemaTest, UnreadableRowsAreLeftAsTheyAreAndLoggedWhileTheMigrationFinishes) {
    auto db = open();
    migrateSchema(*db, 1);
    const Bytes broken = {'{', 'n', 'o', 't'};
    DictationRecord goodRecord = fixture.dictation;
    testing::writeDictationRow(*db, 1, goodRecord, encodePayload(goodRecord));
    DictationRecord badRecord = fixture.sameMillisecond;
    testing::writeDictationRow(*db, 1, badRecord, broken);
    NoteDocument badNote = fixture.note;
    badNote.id = ArtifactID{UUID::random()};
    testing::writeNoteRow(*db, 1, badNote, broken);
    testing::writeNoteRow(*db, 1, fixture.note, testing::olderNotePayload(fixture.note));
    db.reset();

    db = open();
    migrateSchema(*db);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
    EXPECT_EQ(db->queryBlobs("SELECT payload FROM dictation_history WHERE id = ?",
                             {SQLiteValue::text(badRecord.id.uuidString())})[0],
              broken);
    EXPECT_EQ(db->scalarInt("SELECT word_count FROM dictation_history WHERE id = ?",
                            {SQLiteValue::text(goodRecord.id.uuidString())}),
              4);
    EXPECT_EQ(db->queryBlobs("SELECT payload FROM notes WHERE id = ?",
                             {SQLiteValue::text(badNote.id.rawValue.description())})[0],
              broken);
    EXPECT_EQ(text(db->queryBlobs("SELECT payload FROM notes WHERE id = ?",
                                  {SQLiteValue::text(fixture.note.id.rawValue.description())})[0])
                  .rfind("{\"noteFile\":", 0),
              0u);

    std::map<std::string, int> skipped; // "step N, table" -> count
    for (const auto& [kind, detail] : recorder.events) {
        EXPECT_EQ(kind, "store_migration_row_skipped");
        skipped[detail.substr(0, detail.find(' ', detail.find(',') + 2))]++;
    }
    const std::map<std::string, int> expected = {{"step 2, dictation_history", 1},
                                                 {"step 4, dictation_history", 1},
                                                 {"step 6, notes", 1},
                                                 {"step 10, notes", 1},
                                                 {"step 19, notes", 1}};
    EXPECT_EQ(skipped, expected);
}

TEST_F(SchemaTest, TwoNotesOfOneCalendarEventNoLongerBlockTheMigration) {
    auto db = open();
    migrateSchema(*db, 5);
    NoteDocument twin = fixture.note;
    twin.id = ArtifactID{UUID::random()};
    testing::writeNoteRow(*db, 5, fixture.note, encodePayload(fixture.note));
    testing::writeNoteRow(*db, 5, twin, encodePayload(twin));
    migrateSchema(*db);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM notes WHERE calendar_event_key IS NOT NULL"), 1);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM notes"), 2);
    ASSERT_EQ(recorder.events.size(), 1u);
    EXPECT_NE(recorder.events[0].second.find("step 6"), std::string::npos);
}

TEST_F(SchemaTest, StepTenRebuildsNoteSearchWithoutASummaryColumn) {
    auto db = open();
    migrateSchema(*db, 9);
    db->execute("DROP TABLE notes_fts");
    db->execute("ALTER TABLE notes DROP COLUMN summary");
    db->execute("CREATE VIRTUAL TABLE notes_fts USING fts5(id UNINDEXED, title, user_notes, "
                "transcript, summary)");
    testing::writeNoteRow(*db, 10, fixture.note, encodePayload(fixture.note));
    migrateSchema(*db);
    EXPECT_EQ(db->scalarInt("PRAGMA user_version"), 20);
    EXPECT_EQ(testing::schemaObjects(*db), freshSchema());
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH 'budget'"), 1);
}

TEST_F(SchemaTest, DeletingANoteRemovesItsLiveTranscriptRows) {
    auto db = open();
    migrateSchema(*db);
    testing::writeNoteRow(*db, 20, fixture.note, encodePayload(fixture.note));
    const std::string id = fixture.note.id.rawValue.description();
    db->execute("INSERT INTO meeting_live_documents VALUES (?, 1, x'00')", {SQLiteValue::text(id)});
    db->execute("INSERT INTO meeting_live_sources VALUES (?, 'system:a', x'00')",
                {SQLiteValue::text(id)});
    db->execute("INSERT INTO meeting_live_sources VALUES (?, 'microphone:b', x'00')",
                {SQLiteValue::text(id)});
    const auto generation = db->scalarInt("SELECT revision FROM note_generation");
    db->execute("DELETE FROM notes WHERE id = ?", {SQLiteValue::text(id)});
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM meeting_live_documents"), 0);
    EXPECT_EQ(db->scalarInt("SELECT COUNT(*) FROM meeting_live_sources"), 0);
    EXPECT_EQ(db->scalarInt("SELECT revision FROM note_generation"), generation + 1);
}

} // namespace
} // namespace vell::storage

// The read-only connection, the cursor codec and the store's opening and request envelope.

#include "AgentNotesFixture.hpp"

#include "VellCore/Foundation/Error.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/testing/Waiting.hpp"
#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"
#include "VellStorage/AgentNotes/ReadOnlySQLiteDatabase.hpp"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <thread>

namespace vell::storage::testing {
namespace {

using Case = AgentNoteStoreError::Case;

// ---- Errors ----

TEST(AgentNoteStoreError, EachCaseHasItsFixedDescriptionAndEqualityComparesThePayload) {
    const std::vector<std::pair<AgentNoteStoreError, std::string>> rows = {
        {AgentNoteStoreError::incompatibleSchema(21),
         "The helper and notes database use different versions. Open Vell One to finish "
         "updating, then restart your AI app."},
        {AgentNoteStoreError::invalidRequest("limit must be between 1 and 50."),
         "limit must be between 1 and 50."},
        {AgentNoteStoreError::databaseUnavailable(),
         "Vell One\u2019s notes database is unavailable. Open Vell One once, then try again."},
        {AgentNoteStoreError::invalidCursor(),
         "The continuation cursor is invalid. Start the request again."},
        {AgentNoteStoreError::staleCursor(),
         "Vell One notes changed while the request was in progress. Start the request again."},
        {AgentNoteStoreError::noteNotFound(), "The note was not found. It may have been deleted."},
    };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(rows[i].first.description(), rows[i].second);
        EXPECT_STREQ(rows[i].first.what(), rows[i].second.c_str());
        for (std::size_t j = 0; j < rows.size(); ++j) {
            EXPECT_EQ(rows[i].first == rows[j].first, i == j);
        }
    }
    EXPECT_NE(AgentNoteStoreError::incompatibleSchema(19),
              AgentNoteStoreError::incompatibleSchema(21));
    EXPECT_NE(AgentNoteStoreError::invalidRequest("a"), AgentNoteStoreError::invalidRequest("b"));
}

// ---- Connection ----

TEST_F(AgentNotesTest, ConnectionIsReadOnlyAndQueryOnly) {
    writeNote(makeNote(NoteKind::voiceNote, "One", "", "", Date(1), Date(2)));
    ReadOnlySQLiteDatabase database(databaseURL());
    EXPECT_EQ(database.scalarInt("SELECT COUNT(*) FROM notes"), 1);
    EXPECT_EQ(database.scalarInt("PRAGMA query_only"), 1);
    for (const char* write :
         {"DELETE FROM notes", "CREATE TABLE t (x)", "PRAGMA user_version = 3"}) {
        SCOPED_TRACE(write);
        const auto error = storeErrorOf([&] { database.execute(write); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), Case::databaseUnavailable);
    }
    EXPECT_EQ(db().scalarInt("SELECT COUNT(*) FROM notes"), 1);
    EXPECT_EQ(db().scalarInt("PRAGMA user_version"), 20);
}

TEST_F(AgentNotesTest, StatementFailuresAreUnavailableWithoutSQLiteText) {
    ReadOnlySQLiteDatabase database(databaseURL());
    const std::vector<std::function<void()>> failures = {
        [&] { database.execute("SELECT nonsense FROM"); },
        [&] { database.scalarInt("SELECT id FROM notes"); }, // no row
        [&] {
            database.scalarInt("SELECT ?",
                               {ReadOnlySQLiteValue::integer(1), ReadOnlySQLiteValue::integer(2)});
        },
        [&] {
            database.query("SELECT * FROM missing_table", {},
                           [](const ReadOnlySQLiteRow&) { return 0; });
        },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        const auto error = storeErrorOf(failures[i]);
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::databaseUnavailable());
        EXPECT_STREQ(
            error->what(),
            "Vell One\u2019s notes database is unavailable. Open Vell One once, then try again.");
    }
}

TEST_F(AgentNotesTest, QueryBindsValuesInOrderAndMapsRows) {
    ReadOnlySQLiteDatabase database(databaseURL());
    const auto rows = database.query(
        "SELECT ?, ?, ?, NULL UNION ALL SELECT 4, 5.0, 'six', NULL",
        {ReadOnlySQLiteValue::integer(1), ReadOnlySQLiteValue::real(2.5),
         ReadOnlySQLiteValue::text(std::string("th\0ree", 6))},
        [](const ReadOnlySQLiteRow& row) {
            return std::make_tuple(row.integer(0), row.real(1), std::string(*row.text(2)),
                                   row.text(3).has_value());
        });
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], std::make_tuple(std::int64_t{1}, 2.5, std::string("th\0ree", 6), false));
    EXPECT_EQ(rows[1], std::make_tuple(std::int64_t{4}, 5.0, std::string("six"), false));
}

// A statement long enough that only the progress handler can end it in time. Its first row
// calls `running()`, which the test defines to learn that SQLite is executing it.
constexpr const char* longStatement =
    "WITH RECURSIVE c(x) AS (SELECT running() UNION ALL SELECT x + 1 FROM c "
    "WHERE x < 2000000000) SELECT COUNT(*) FROM c";

TEST_F(AgentNotesTest, CancellingARunningStatementInterruptsItAndRollsBack) {
    ReadOnlySQLiteDatabase database(databaseURL());
    struct Running {
        std::atomic<bool> reached = false;
        vell::testing::Signal signal;
    } running;
    const auto reach = [](sqlite3_context* context, int, sqlite3_value**) {
        auto* seen = static_cast<Running*>(sqlite3_user_data(context));
        seen->reached = true;
        seen->signal.notify();
        sqlite3_result_int(context, 1);
    };
    ASSERT_EQ(sqlite3_create_function(database.handle(), "running", 0, SQLITE_UTF8, &running, reach,
                                      nullptr, nullptr),
              SQLITE_OK);
    auto handle = spawn(sharedThreadPool(), [&]() -> Task<std::int64_t> {
        co_return database.withSnapshot([&] { return database.scalarInt(longStatement); });
    });
    ASSERT_TRUE(running.signal.waitUntil([&] { return running.reached.load(); }));
    handle.cancel();
    EXPECT_THROW(blockingWait(handle), CancellationError);
    // The snapshot was rolled back: a new one begins, and plain reads go on.
    EXPECT_EQ(database.withSnapshot([&] { return database.scalarInt("SELECT 7"); }), 7);

    // Cancelled before anything runs: nothing is prepared, the cancellation is reported.
    auto cancelled = spawn(sharedThreadPool(), [&]() -> Task<std::int64_t> {
        currentCancellationToken().cancel();
        co_return database.scalarInt("SELECT 1");
    });
    EXPECT_THROW(blockingWait(cancelled), CancellationError);
}

TEST_F(AgentNotesTest, AnErrorInsideASnapshotStillRollsBack) {
    ReadOnlySQLiteDatabase database(databaseURL());
    EXPECT_THROW(database.withSnapshot([&]() -> int { throw std::runtime_error("body"); }),
                 std::runtime_error);
    EXPECT_NO_THROW(database.withSnapshot([&] { return database.scalarInt("SELECT 1"); }));
}

// ---- Cursor codec ----

TEST(AgentNoteCursorCodec, WrapsJSONInURLSafeBase64WithoutPadding) {
    struct Row {
        std::string json;
        std::string wrapped;
    };
    const std::vector<Row> rows = {
        {"{}", "e30"},
        {"{\"a\":\"\xFB\xFF\"}", "eyJhIjoi-_8ifQ"},
        {"{\"a\":1}", "eyJhIjoxfQ"},
        {"", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.json);
        EXPECT_EQ(AgentNoteCursorCodec::wrap(row.json), row.wrapped);
        EXPECT_EQ(AgentNoteCursorCodec::unwrap(row.wrapped), row.json);
    }
    // Padding that another encoder left on is accepted as well.
    EXPECT_EQ(AgentNoteCursorCodec::unwrap("e30="), "{}");
}

TEST(AgentNoteCursorCodec, RefusesWhatIsNotACursor) {
    const AgentNoteReadCursor valid{.noteID = "n",
                                    .revision = "r",
                                    .notesOffset = 1,
                                    .transcriptOffset = 2,
                                    .summaryOffset = std::nullopt};
    const std::string encoded = AgentNoteCursorCodec::encode(valid);
    const auto decoded = AgentNoteCursorCodec::decode<AgentNoteReadCursor>(encoded);
    EXPECT_EQ(decoded.notesOffset, 1);
    EXPECT_EQ(decoded.summaryOffset, std::nullopt);
    EXPECT_EQ(AgentNoteCursorCodec::unwrap(encoded).find("summaryOffset"), std::string::npos);

    // Exactly 2048 characters pass the length rule; one more fails even though it decodes.
    std::string padded = "{\"version\":1,\"noteID\":\"n\",\"revision\":\"r\",\"notesOffset\":0,"
                         "\"transcriptOffset\":0,\"pad\":\"";
    while (AgentNoteCursorCodec::wrap(padded + "\"}").size() < 2048)
        padded += 'x';
    const std::string longest = AgentNoteCursorCodec::wrap(padded + "\"}");
    ASSERT_EQ(longest.size(), 2048u);
    EXPECT_NO_THROW(AgentNoteCursorCodec::decode<AgentNoteReadCursor>(longest));
    padded += "xxx";
    const std::string tooLong = AgentNoteCursorCodec::wrap(padded + "\"}");
    ASSERT_EQ(tooLong.size(), 2052u);

    const std::vector<std::pair<std::string, std::string>> invalid = {
        {"too long", tooLong},
        {"not base64", "e30*"},
        {"bad length", "e"},
        {"not JSON", AgentNoteCursorCodec::wrap("hello")},
        {"not an object", AgentNoteCursorCodec::wrap("[1]")},
        {"missing key",
         AgentNoteCursorCodec::wrap(
             "{\"version\":1,\"noteID\":\"n\",\"revision\":\"r\",\"notesOffset\":0}")},
        {"wrong type",
         AgentNoteCursorCodec::wrap("{\"version\":\"1\",\"noteID\":\"n\",\"revision\":\"r\","
                                    "\"notesOffset\":0,\"transcriptOffset\":0}")},
        {"fraction",
         AgentNoteCursorCodec::wrap("{\"version\":1,\"noteID\":\"n\",\"revision\":\"r\","
                                    "\"notesOffset\":0.5,\"transcriptOffset\":0}")},
        {"search cursor", AgentNoteCursorCodec::encode(AgentNoteSearchCursor{})},
    };
    for (const auto& [name, cursor] : invalid) {
        SCOPED_TRACE(name);
        const auto error =
            storeErrorOf([&] { AgentNoteCursorCodec::decode<AgentNoteReadCursor>(cursor); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::invalidCursor());
    }
}

// ---- Opening ----

TEST(ReadOnlyNoteStoreOpening, MissingFileIsUnavailableAndNothingIsCreated) {
    TemporaryFolder folder;
    const auto url = folder / "vell.sqlite";
    const auto error = storeErrorOf([&] { ReadOnlyNoteStore store(url); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::databaseUnavailable);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
}

TEST(ReadOnlyNoteStoreOpening, OtherSchemaVersionsAreRefusedWithTheVersionFound) {
    for (const std::int64_t version : {0, 19, 21}) {
        SCOPED_TRACE(version);
        TemporaryFolder folder;
        {
            SQLiteDatabase db(folder / "vell.sqlite", [](std::string, std::string) {});
            if (version > 0)
                migrateSchema(db, std::min<std::int64_t>(version, 20));
            db.execute("PRAGMA user_version = " + std::to_string(version));
        }
        const auto error = storeErrorOf([&] { ReadOnlyNoteStore store(folder / "vell.sqlite"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::incompatibleSchema(version));
        EXPECT_EQ(error->schemaVersion(), version);
    }
}

TEST(ReadOnlyNoteStoreOpening, FileThatIsNotADatabaseIsUnavailable) {
    TemporaryFolder folder;
    {
        std::ofstream file(folder / "vell.sqlite");
        file << std::string(4096, 'x');
    }
    const auto error = storeErrorOf([&] { ReadOnlyNoteStore store(folder / "vell.sqlite"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->errorCase(), Case::databaseUnavailable);
}

TEST_F(AgentNotesTest, OpensWhileTheApplicationIsClosedAndWhileItWrites) {
    const auto note = makeNote(NoteKind::voiceNote, "Budget", "", "", Date(1), Date(2));
    writeNote(note);
    // The application still holds the file open (write-ahead log in use).
    auto page = search(searchFor("budget", 5));
    ASSERT_EQ(page.notes.size(), 1u);

    // Closed application: the log is gone when the helper opens the file.
    closeStore();
    closeApplication();
    ASSERT_FALSE(std::filesystem::exists(folder / "vell.sqlite-wal"));
    ReadOnlyNoteStore closedStore(databaseURL(), {.timeZone = "UTC"});
    page = blockingWait(closedStore.searchNotes(searchFor("budget", 5)));
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(page.notes[0].id, note.id);
    EXPECT_EQ(read(readOf(note.id, 10)).title, "Budget");
    openApplication();
}

TEST_F(AgentNotesTest, TwoStoresHaveDifferentCursorSessions) {
    auto first = openStore();
    auto second = openStore();
    EXPECT_NE(first->cursorSessionID(), second->cursorSessionID());
    EXPECT_TRUE(UUID::parse(first->cursorSessionID()).has_value());
    EXPECT_EQ(first->cursorSessionID(), UUID::parse(first->cursorSessionID())->uuidString());
    EXPECT_EQ(first->noteFiles().root(), folder / "Notetaker");
}

TEST_F(AgentNotesTest, AMigrationAfterOpeningIsReportedByTheNextRequest) {
    const auto note = makeNote(NoteKind::voiceNote, "Budget", "", "", Date(1), Date(2));
    writeNote(note);
    ASSERT_EQ(search(searchFor("budget", 5)).notes.size(), 1u);
    db().execute("PRAGMA user_version = 21");
    for (int operation = 0; operation < 2; ++operation) {
        SCOPED_TRACE(operation);
        const auto error = storeErrorOf([&] {
            if (operation == 0) {
                search(searchFor("budget", 5));
            } else {
                read(readOf(note.id, 10));
            }
        });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::incompatibleSchema(21));
    }
    // Back at the supported version, the same store reads again (each request rolled back).
    db().execute("PRAGMA user_version = 20");
    EXPECT_EQ(search(searchFor("budget", 5)).notes.size(), 1u);
}

TEST_F(AgentNotesTest, ACancelledRequestReportsCancellationAndLeavesTheStoreUsable) {
    writeNote(makeNote(NoteKind::voiceNote, "Budget", "", "", Date(1), Date(2)));
    auto handle = spawn(sharedThreadPool(), [this]() -> Task<AgentNoteSearchPage> {
        currentCancellationToken().cancel();
        co_return co_await store().searchNotes(searchFor("budget", 5));
    });
    EXPECT_THROW(blockingWait(handle), CancellationError);
    EXPECT_EQ(search(searchFor("budget", 5)).notes.size(), 1u);
}

} // namespace
} // namespace vell::storage::testing

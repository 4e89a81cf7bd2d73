#include "VellStorage/tests/History/HistoryFixture.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <cmath>
#include <functional>

namespace vell::storage::testing {
namespace {

// The first page of a history query (a plain nullopt would also fit the note pages).
const std::optional<HistoryPageCursor> noCursor;

std::vector<UUID> ids(const HistoryPage& page) {
    std::vector<UUID> out;
    for (const DictationRecord& record : page.records)
        out.push_back(record.id);
    return out;
}

std::vector<UUID> ids(const HistoryRowPage& page) {
    std::vector<UUID> out;
    for (const DictationHistoryRow& row : page.rows)
        out.push_back(row.id);
    return out;
}

// Compares the position two cursors name; the sequence is the store's own business.
void expectSamePosition(const std::optional<HistoryPageCursor>& store,
                        const std::optional<HistoryPageCursor>& defaults) {
    ASSERT_EQ(store.has_value(), defaults.has_value());
    if (store) {
        EXPECT_EQ(store->createdAt, defaults->createdAt);
        EXPECT_EQ(store->id, defaults->id);
    }
}

TEST_F(HistoryStoreTest, AppendWritesTheHistoryRowAndItsSearchRowAsListsAndSearchesReadThem) {
    struct Case {
        const char* name;
        DictationRecord record;
        std::optional<std::string> audioURL;
        double storedDuration;
        std::int64_t storedWords;
    };
    DictationRecord withAudio = dictation(numberedID(1), 1700000000.25, "one two  three\n", 3.5);
    withAudio.audioFileURL = URL::parse("file:///home/ann/Vell%20One/a.caf");
    DictationRecord negative = dictation(numberedID(2), 1700000100.0, " alpha ", -1);
    DictationRecord spoken = dictation(numberedID(3), 1700000200.0, "expanded text here", 0);
    spoken.spokenWordCount = 7;
    const Case cases[] = {
        {"audio", withAudio, "file:///home/ann/Vell%20One/a.caf", 3.5, 3},
        {"negative duration, no audio", negative, std::nullopt, 0, 1},
        {"spoken word count", spoken, std::nullopt, 0, 7},
    };
    auto store = open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        blockingWait(store->append(c.record));
        const std::string id = c.record.id.uuidString();
        const double created = c.record.createdAt.timeIntervalSince1970();
        EXPECT_EQ(
            scalar(*store,
                   "SELECT COUNT(*) FROM dictation_history WHERE id = ? AND session_id = ? "
                   "AND created_at = ? AND audio_url IS ? AND final_transcript = ? AND "
                   "model_id = ? AND word_count = ? AND audio_duration = ?",
                   {SQLiteValue::text(id), SQLiteValue::text(c.record.sessionID.description()),
                    SQLiteValue::real(created),
                    c.audioURL ? SQLiteValue::text(*c.audioURL) : SQLiteValue::null(),
                    SQLiteValue::text(c.record.finalTranscript), SQLiteValue::text("parakeet"),
                    SQLiteValue::integer(c.storedWords), SQLiteValue::real(c.storedDuration)}),
            1);
        EXPECT_EQ(
            scalar(*store,
                   "SELECT COUNT(*) FROM dictation_history_fts WHERE rowid = ? AND id = ? "
                   "AND created_at = ? AND word_count = ? AND audio_duration = ? AND "
                   "transcript = ? AND model_id = ?",
                   {SQLiteValue::integer(std::llround(created * 1000)), SQLiteValue::text(id),
                    SQLiteValue::real(created), SQLiteValue::integer(c.storedWords),
                    SQLiteValue::real(c.storedDuration),
                    SQLiteValue::text(c.record.finalTranscript), SQLiteValue::text("parakeet")}),
            1);
        EXPECT_EQ(blockingWait(store->record(c.record.id)), c.record);
    }
    EXPECT_EQ(blockingWait(store->records()),
              (std::vector<DictationRecord>{spoken, negative, withAudio}));
    EXPECT_EQ(blockingWait(store->record(*UUID::parse(numberedID(9)))), std::nullopt);
    // A search matches the model identifier as well as the text.
    EXPECT_EQ(blockingWait(store->rowPage("parakeet", std::nullopt, 10)).totalCount, 3);
}

TEST_F(HistoryStoreTest, AppendingAStoredIdReplacesBothRowsAndRenumbersTheSearchRow) {
    auto store = open();
    DictationRecord first = dictation(numberedID(1), 1000.0, "original words");
    blockingWait(store->append(first));
    DictationRecord again = dictation(numberedID(1), 2000.5, "revised words");
    blockingWait(store->append(again));

    EXPECT_EQ(blockingWait(store->records()), std::vector<DictationRecord>{again});
    EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM dictation_history_fts"), 1);
    EXPECT_EQ(scalar(*store, "SELECT rowid FROM dictation_history_fts"), 2000500);
    EXPECT_TRUE(blockingWait(store->rowPage("original", std::nullopt, 10)).rows.empty());
    EXPECT_EQ(ids(blockingWait(store->rowPage("revised", std::nullopt, 10))),
              std::vector<UUID>{again.id});
}

TEST_F(HistoryStoreTest, DictationsOfOneMillisecondTakeTheNextFreeSearchRowIDs) {
    struct Case {
        double createdAt;
        std::int64_t rowID;
    };
    // Appended in this order: the second shares the first's millisecond and the third's own
    // millisecond is then taken; times before 1970 count down from 0.
    const Case cases[] = {{1000.0001, 1000000}, {1000.0004, 1000001}, {1000.001, 1000002},
                          {-1.2, -1200},        {1000.0030, 1000003}, {1000.0026, 1000004}};
    auto store = open();
    int n = 0;
    for (const Case& c : cases) {
        const DictationRecord record = dictation(numberedID(++n), c.createdAt, "same moment");
        blockingWait(store->append(record));
        EXPECT_EQ(scalar(*store, "SELECT rowid FROM dictation_history_fts WHERE id = ?",
                         {SQLiteValue::text(record.id.uuidString())}),
                  c.rowID)
            << c.createdAt;
    }
}

class HistoryPagingTest : public HistoryStoreTest {
protected:
    void SetUp() override {
        store = open();
        // Ids rise in the order of appending, so that within one creation time the id order and
        // the order of the search rows agree.
        appendAll(*store, {dictation(numberedID(1), 100, "apple pie"),
                           dictation(numberedID(2), 200, "banana split"),
                           dictation(numberedID(3), 300, "apple crumble"),
                           dictation(numberedID(4), 300, "cherry cake"),
                           dictation(numberedID(5), 300, "apple tart"),
                           dictation(numberedID(6), 400, "dates and figs"),
                           dictation(numberedID(7), 500, "apple juice")});
    }
    OwnedActor<SQLiteStore> store;
};

TEST_F(HistoryPagingTest, PagesWalkEveryMatchOnceAndAgreeWithTheInterfaceDefaults) {
    struct Case {
        std::string query;
        std::int64_t limit;
        std::vector<int> order; // the numbers of the ids, page after page
        std::int64_t total;
    };
    const std::vector<int> all = {7, 6, 5, 4, 3, 2, 1};
    const std::vector<int> apples = {7, 5, 3, 1};
    const Case cases[] = {
        {"", 1, all, 7},       {"", 2, all, 7},         {"", 3, all, 7},
        {"", 7, all, 7},       {"", 8, all, 7},         {"", 0, all, 7},
        {"  \n", -4, all, 7},  {"apple", 3, apples, 4}, {"APPLE", 4, apples, 4},
        {"app", 5, apples, 4}, {"apple", 1, apples, 4}, {"apple tart", 2, {5}, 1},
        {"kiwi", 3, {}, 0},
    };
    DefaultHistory defaults(*store);
    for (const Case& c : cases) {
        SCOPED_TRACE("query \"" + c.query + "\", limit " + std::to_string(c.limit));
        const auto pageSize = static_cast<std::size_t>(std::max<std::int64_t>(c.limit, 1));
        std::vector<UUID> expected;
        for (int n : c.order)
            expected.push_back(*UUID::parse(numberedID(n)));

        std::vector<UUID> walked;
        std::optional<HistoryPageCursor> cursor, defaultCursor;
        do {
            const HistoryPage page = blockingWait(store->page(c.query, cursor, c.limit));
            const HistoryPage reference =
                blockingWait(defaults.page(c.query, defaultCursor, c.limit));
            EXPECT_EQ(ids(page), ids(reference));
            EXPECT_EQ(page.totalCount, c.total);
            EXPECT_EQ(reference.totalCount, c.total);
            EXPECT_EQ(page.nextCursor, reference.nextCursor);
            EXPECT_LE(page.records.size(), pageSize);
            for (const DictationRecord& record : page.records)
                walked.push_back(record.id);
            cursor = page.nextCursor;
            defaultCursor = reference.nextCursor;
        } while (cursor && walked.size() <= expected.size());
        EXPECT_EQ(walked, expected);

        std::vector<UUID> rows;
        cursor.reset();
        defaultCursor.reset();
        do {
            const HistoryRowPage page = blockingWait(store->rowPage(c.query, cursor, c.limit));
            const HistoryRowPage reference =
                blockingWait(defaults.rowPage(c.query, defaultCursor, c.limit));
            EXPECT_EQ(page.rows, reference.rows);
            EXPECT_EQ(page.totalCount, c.total);
            expectSamePosition(page.nextCursor, reference.nextCursor);
            // The cursor carries the row's own position, which a search page continues from.
            if (page.nextCursor) {
                EXPECT_TRUE(page.nextCursor->sequence.has_value());
            }
            for (const DictationHistoryRow& row : page.rows)
                rows.push_back(row.id);
            cursor = page.nextCursor;
            defaultCursor = reference.nextCursor;
        } while (cursor && rows.size() <= expected.size());
        EXPECT_EQ(rows, expected);
    }
}

TEST_F(HistoryPagingTest, TextWithoutLettersOrDigitsMatchesNothing) {
    for (const std::string query : {"!!!", "-- ++", "\"*\""}) {
        SCOPED_TRACE(query);
        const HistoryPage page = blockingWait(store->page(query, noCursor, 10));
        EXPECT_TRUE(page.records.empty());
        EXPECT_EQ(page.totalCount, 0);
        const HistoryRowPage rows = blockingWait(store->rowPage(query, std::nullopt, 10));
        EXPECT_TRUE(rows.rows.empty());
        EXPECT_EQ(rows.totalCount, 0);
        EXPECT_EQ(rows.nextCursor, std::nullopt);
    }
}

TEST_F(HistoryPagingTest, ASearchCursorWithoutItsRowPositionStartsTheSearchAgain) {
    const HistoryRowPage first = blockingWait(store->rowPage("apple", std::nullopt, 2));
    ASSERT_TRUE(first.nextCursor);
    HistoryPageCursor bare = *first.nextCursor;
    bare.sequence.reset();
    EXPECT_EQ(ids(blockingWait(store->rowPage("apple", bare, 2))), ids(first));
}

TEST_F(HistoryStoreTest, PagesHoldAtMostTwoHundredAndASearchCountsUpTo999) {
    auto store = open();
    // Search rows straight into the table: the row pages of a search read nothing else.
    blockingWait(store->perform([](SQLiteDatabase& db) {
        db.transaction([&] {
            for (int n = 0; n < 1000; ++n) {
                db.execute("INSERT INTO dictation_history_fts (rowid, id, created_at, word_count, "
                           "audio_duration, transcript, model_id) VALUES (?, ?, ?, 1, 1, ?, 'm')",
                           {SQLiteValue::integer(1000 + n),
                            SQLiteValue::text(UUID::random().uuidString()),
                            SQLiteValue::real(1 + n / 1000.0),
                            SQLiteValue::text(n == 0 ? "rare word" : "common word")});
            }
        });
    }));
    struct Case {
        std::string query;
        std::int64_t limit;
        std::size_t rows;
        std::optional<std::int64_t> total;
    };
    const Case cases[] = {
        {"common", 500, 200, 999}, {"word", 1000, 200, std::nullopt}, {"rare", 200, 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const HistoryRowPage page = blockingWait(store->rowPage(c.query, std::nullopt, c.limit));
        EXPECT_EQ(page.rows.size(), c.rows);
        EXPECT_EQ(page.totalCount, c.total);
    }
    // The full-record pages clamp the same way.
    appendAll(*store, [] {
        std::vector<DictationRecord> records;
        for (int n = 0; n < 201; ++n)
            records.push_back(dictation(numberedID(n), n, "entry"));
        return records;
    }());
    const HistoryPage page = blockingWait(store->page("", noCursor, 500));
    EXPECT_EQ(page.records.size(), 200u);
    EXPECT_EQ(page.totalCount, 201);
    ASSERT_TRUE(page.nextCursor);
    EXPECT_EQ(page.nextCursor->id, *UUID::parse(numberedID(1)));
    EXPECT_EQ(blockingWait(store->page("", page.nextCursor, 500)).records.size(), 1u);
}

TEST_F(HistoryStoreTest, TheCapKeepsTheNewestRecordsAndNoSearchRowOfTheOthers) {
    struct Case {
        const char* name;
        double fourthCreatedAt;
        std::vector<int> kept; // newest first
    };
    const Case cases[] = {{"newest appended last", 400, {4, 3, 2}},
                          {"oldest appended last", 50, {3, 2, 1}},
                          {"replacing a kept one", 250, {3, 4, 2}}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        file = folder / ("cap" + std::to_string(round++)) / "vell.sqlite";
        auto store = open(3);
        appendAll(*store,
                  {dictation(numberedID(1), 100, "first"), dictation(numberedID(2), 200, "second"),
                   dictation(numberedID(3), 300, "third")});
        EXPECT_EQ(blockingWait(store->rowPage("", std::nullopt, 60)).totalCount, 3);
        const int fourth = std::string(c.name).starts_with("replacing") ? 1 : 4;
        blockingWait(store->append(dictation(numberedID(fourth), c.fourthCreatedAt, "fourth")));

        const HistoryRowPage rows = blockingWait(store->rowPage("", std::nullopt, 60));
        std::vector<UUID> expected;
        for (int n : c.kept)
            expected.push_back(*UUID::parse(numberedID(n == 4 ? fourth : n)));
        EXPECT_EQ(ids(rows), expected);
        EXPECT_EQ(rows.totalCount, 3);
        EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM dictation_history_fts"), 3);
        EXPECT_EQ(scalar(*store, "SELECT COUNT(*) FROM dictation_history_fts WHERE id NOT IN "
                                 "(SELECT id FROM dictation_history)"),
                  0);
    }
}

// The whole-history total is remembered between pages; every road by which rows go or come
// must leave the next page's total true.
TEST_F(HistoryStoreTest, TheRememberedTotalStaysTrueAfterEveryDeletionRoad) {
    auto store = open();
    auto other = open();
    appendAll(*store,
              {dictation(numberedID(1), 100, "one"), dictation(numberedID(2), 200, "two"),
               dictation(numberedID(3), 300, "three"), dictation(numberedID(4), 400, "four")});
    struct Step {
        const char* name;
        std::function<void()> change;
        std::int64_t total;
    };
    const Step steps[] = {
        {"nothing changed", [] {}, 4},
        {"deleted here", [&] { blockingWait(store->deleteRecord(*UUID::parse(numberedID(1)))); },
         3},
        {"unknown id deleted", [&] { blockingWait(store->deleteRecord(UUID::random())); }, 3},
        {"replaced here", [&] { blockingWait(store->append(dictation(numberedID(2), 900, "2"))); },
         3},
        {"deleted by the other instance",
         [&] { blockingWait(other->deleteRecord(*UUID::parse(numberedID(3)))); }, 2},
        {"appended by the other instance",
         [&] { blockingWait(other->append(dictation(numberedID(5), 500, "five"))); }, 3},
        {"deleted with its metadata",
         [&] { blockingWait(store->deleteDictationAndMetadata(*UUID::parse(numberedID(5)))); }, 2},
        {"deleted on this connection by another operation",
         [&] {
             execute(*store, "DELETE FROM dictation_history WHERE id = ?",
                     {SQLiteValue::text(numberedID(4))});
         },
         1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        EXPECT_EQ(blockingWait(store->rowPage("", std::nullopt, 60)).totalCount, step.total);
        EXPECT_EQ(blockingWait(store->rowPage("", std::nullopt, 60)).totalCount, step.total);
        EXPECT_EQ(blockingWait(other->rowPage("", std::nullopt, 60)).totalCount, step.total);
    }
}

TEST_F(HistoryStoreTest, UnreadableRowsFailReadsWholeAndRowsWithoutAnIdAreLeftOut) {
    auto store = open();
    appendAll(*store, {dictation(numberedID(1), 100, "fine"), dictation(numberedID(2), 200, "ok")});
    execute(*store, "UPDATE dictation_history SET payload = x'7b7d' WHERE id = ?",
            {SQLiteValue::text(numberedID(2))});
    EXPECT_THROW(blockingWait(store->records()), DecodingError);
    EXPECT_THROW(blockingWait(store->page("", noCursor, 10)), DecodingError);
    EXPECT_THROW(blockingWait(store->record(*UUID::parse(numberedID(2)))), DecodingError);
    // The list rows do not read the payload.
    EXPECT_EQ(blockingWait(store->rowPage("", std::nullopt, 10)).rows.size(), 2u);

    // An id that is not a UUID drops its row from the list, nothing else.
    execute(*store, "UPDATE dictation_history_fts SET id = 'not-a-uuid' WHERE id = ?",
            {SQLiteValue::text(numberedID(1))});
    const HistoryRowPage dropped = blockingWait(store->rowPage("fine", std::nullopt, 10));
    EXPECT_TRUE(dropped.rows.empty());
    EXPECT_EQ(dropped.totalCount, 1);

    // A list row without its id or transcript fails the page.
    for (const char* broken : {"NULL, 'broken', 'm'", "'00000000-0000-4000-8000-0000000000FF', "
                                                      "NULL, 'broken'"}) {
        SCOPED_TRACE(broken);
        execute(*store, "DELETE FROM dictation_history_fts WHERE rowid = 5");
        execute(*store, std::string("INSERT INTO dictation_history_fts (rowid, id, transcript, "
                                    "model_id) VALUES (5, ") +
                            broken + ")");
        try {
            blockingWait(store->rowPage("broken", std::nullopt, 10));
            ADD_FAILURE() << "expected a failure";
        } catch (const VellError& error) {
            EXPECT_EQ(error.errorDescription(), "Vell One could not save its local data: A "
                                                "stored history entry is unreadable.");
        }
    }
}

} // namespace
} // namespace vell::storage::testing

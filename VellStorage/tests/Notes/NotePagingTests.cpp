#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

namespace vell::storage {
namespace {

using namespace testing;

// Named, because the store also pages other records with cursors of their own types.
const std::optional<NotePageCursor> firstPage;

class NotePagingTest : public NoteStoreTest {
protected:
    // Writes all notes in one transaction (much faster than one write each).
    void store_(const std::vector<NoteDocument>& notes) {
        wait(store->perform([&](SQLiteDatabase& db) {
            db.transaction([&] {
                for (const NoteDocument& note : notes) {
                    note_rows::writeNote(db, note, note_rows::NoteWrite::replace);
                }
            });
        }));
    }
    // Rows that hold their whole document, as rows written before note folders existed: many
    // notes without writing a folder for each.
    void storeRowsOnly(const std::vector<NoteDocument>& notes) {
        wait(store->perform([&](SQLiteDatabase& db) {
            db.transaction([&] {
                for (const NoteDocument& note : notes) {
                    db.execute("INSERT INTO notes (id, kind, title, transcript, created_at, "
                               "updated_at, payload) VALUES (?, 'voiceNote', ?, '', 0, ?, ?)",
                               {idText(note.id), SQLiteValue::text(note.title),
                                note_rows::timeValue(note.updatedAt),
                                SQLiteValue::blob(encodePayload(note))});
                }
            });
        }));
    }
    static std::vector<std::string> titles(const NotePage& page) {
        std::vector<std::string> result;
        for (const NoteDocument& note : page.notes)
            result.push_back(note.title);
        return result;
    }
    // Every page of the query, followed cursor by cursor.
    std::vector<std::string> allPages(const std::string& query, std::int64_t limit) {
        std::vector<std::string> seen;
        std::optional<NotePageCursor> cursor;
        for (int guard = 0; guard < 100; ++guard) {
            const NotePage page = wait(store->page(query, cursor, limit));
            for (const auto& title : titles(page))
                seen.push_back(title);
            if (!page.nextCursor)
                break;
            cursor = page.nextCursor;
        }
        return seen;
    }
};

TEST_F(NotePagingTest, TheLimitIsClampedToOneThroughTwoHundred) {
    std::vector<NoteDocument> notes;
    for (int i = 1; i <= 205; ++i) {
        notes.push_back(makeNote(i, "Note " + std::to_string(i), Date(700000000 + i)));
    }
    storeRowsOnly(notes);
    struct Case {
        std::int64_t limit;
        std::size_t size;
    };
    for (const Case& c : {Case{0, 1}, Case{-3, 1}, Case{1, 1}, Case{200, 200}, Case{500, 200}}) {
        const NotePage page = wait(store->page("", firstPage, c.limit));
        EXPECT_EQ(page.notes.size(), c.size) << c.limit;
        EXPECT_EQ(page.totalCount, 205) << c.limit;
        ASSERT_TRUE(page.nextCursor) << c.limit;
        EXPECT_EQ(page.nextCursor->id, page.notes.back().id) << c.limit;
    }
    EXPECT_EQ(wait(store->page("   \n", firstPage, 500)).totalCount, 205);
}

TEST_F(NotePagingTest, CursorsWalkEveryNoteOnceEvenAcrossEqualUpdateTimes) {
    store_({makeNote(1, "A", Date(700000100)), makeNote(2, "B", Date(700000200)),
            makeNote(3, "C", Date(700000200)), makeNote(4, "D", Date(700000300))});
    // Equal times are ordered by id, greater first: C (id 3) before B (id 2).
    const NotePage first = wait(store->page("", firstPage, 2));
    EXPECT_EQ(titles(first), (std::vector<std::string>{"D", "C"}));
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.nextCursor->updatedAt, Date(700000200));
    EXPECT_EQ(first.nextCursor->id, noteID(3));
    const NotePage second = wait(store->page("", first.nextCursor, 2));
    EXPECT_EQ(titles(second), (std::vector<std::string>{"B", "A"}));
    EXPECT_EQ(second.totalCount, 4);            // every match, not just those after the cursor
    EXPECT_EQ(second.nextCursor, std::nullopt); // exactly `limit` were left
    EXPECT_EQ(allPages("", 3), (std::vector<std::string>{"D", "C", "B", "A"}));
    EXPECT_EQ(allPages("", 1), (std::vector<std::string>{"D", "C", "B", "A"}));
}

TEST_F(NotePagingTest, ASearchFindsWordPrefixesAndCountsEveryMatch) {
    NoteDocument summary = makeNote(4, "Retro", Date(700000400));
    summary.summary = makeSummary("Decided to hire a designer");
    store_({makeNote(1, "Budget review", Date(700000100)),
            makeNote(2, "Hiring plan", Date(700000200), "the budget is tight"),
            makeNote(3, "Café notes", Date(700000300)), summary});
    struct Case {
        const char* query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"budget", {"Hiring plan", "Budget review"}},
        {"BUDG", {"Hiring plan", "Budget review"}},
        {"budget hiring", {"Hiring plan"}},
        {"cafe", {"Café notes"}},
        {"designer", {"Retro"}},
        {"nothing-here", {}},
        {"\"OR*(", {}},
    };
    for (const Case& c : cases) {
        const NotePage page = wait(store->page(c.query, firstPage, 1));
        EXPECT_EQ(page.totalCount, static_cast<std::int64_t>(c.titles.size())) << c.query;
        EXPECT_EQ(allPages(c.query, 1), c.titles) << c.query;
    }
}

TEST_F(NotePagingTest, ANoteRecordingLiveIsFoundByItsLiveTranscriptOnly) {
    NoteDocument meeting =
        makeNote(1, "Sync", Date(700000100), "obsolete words", NoteKind::meeting);
    store_({meeting, makeNote(2, "Other", Date(700000050))});
    MeetingTranscript header = meeting_test::document();
    header.revision = 1;
    wait(store->updateLiveMeetingTranscript(
        meeting.id, header,
        meeting_test::segment({.id = 1,
                               .tokens = meeting_test::words({"roadmap", "talk"}, {0, 1}),
                               .recognition = meeting_test::revision(1, 1)}),
        Date(700000900)));

    struct Case {
        const char* query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"roadmap", {"Sync"}},   // only in the live transcript
        {"obsolete", {}},        // only in the stale search row
        {"sync", {"Sync"}},      // the title, through the live search
        {"other", {"Other"}},    // no live match: the live clause is empty
        {"", {"Sync", "Other"}}, // raised by the live write
    };
    for (const Case& c : cases) {
        const NotePage page = wait(store->page(c.query, firstPage, 10));
        EXPECT_EQ(titles(page), c.titles) << c.query;
        EXPECT_EQ(page.totalCount, static_cast<std::int64_t>(c.titles.size())) << c.query;
    }
    // The cursor carries the row's time, which the live write raised.
    const NotePage first = wait(store->page("", firstPage, 1));
    ASSERT_TRUE(first.nextCursor);
    EXPECT_EQ(first.nextCursor->updatedAt, Date(700000900));
    EXPECT_EQ(titles(wait(store->page("", first.nextCursor, 1))),
              std::vector<std::string>{"Other"});
}

TEST_F(NotePagingTest, PagesAgreeWithTheInterfaceDefault) {
    store_({makeNote(1, "Budget review", Date(700000100)),
            makeNote(2, "Hiring plan", Date(700000200)),
            makeNote(3, "Budget hiring", Date(700000200)), makeNote(4, "Offsite", Date(700000300)),
            makeNote(5, "Budget close", Date(700000050))});
    const std::optional<NotePageCursor> cursors[] = {std::nullopt,
                                                     NotePageCursor{Date(700000200), noteID(3)},
                                                     NotePageCursor{Date(700000250), noteID(9)}};
    for (const char* query : {"", "  ", "budget", "hiring", "offsite", "missing"}) {
        for (const auto& cursor : cursors) {
            for (std::int64_t limit : {0, 1, 2, 10}) {
                const NotePage own = wait(store->page(query, cursor, limit));
                const NotePage byDefault = wait(store->NoteStoring::page(query, cursor, limit));
                EXPECT_EQ(own.notes, byDefault.notes) << query << " " << limit;
                EXPECT_EQ(own.totalCount, byDefault.totalCount) << query << " " << limit;
                EXPECT_EQ(own.nextCursor, byDefault.nextCursor) << query << " " << limit;
            }
        }
    }
}

} // namespace
} // namespace vell::storage

// Note search through the read-only store, over rows written as the application writes them.

#include "AgentNotesFixture.hpp"

#include "VellCore/Text/Graphemes.hpp"
#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"

#include <functional>

namespace vell::storage::testing {
namespace {

using Sort = AgentNoteSort;
using Field = AgentNoteField;

std::vector<ArtifactID> idsOf(const AgentNoteSearchPage& page) {
    std::vector<ArtifactID> ids;
    for (const auto& match : page.notes)
        ids.push_back(match.id);
    return ids;
}

std::vector<Field> fieldsOf(const AgentNoteSearchMatch& match) {
    std::vector<Field> fields;
    for (const auto& snippet : match.snippets)
        fields.push_back(snippet.field);
    return fields;
}

class AgentNoteSearchTest : public AgentNotesTest {
protected:
    // Three voice notes and a meeting, created and updated at distinct times.
    void writeLibrary() {
        budget = makeNote(NoteKind::voiceNote, "Budgets for Q3", "the budgets grow", "", Date(100),
                          Date(1000));
        budget.audioFileURL = URL::fileURL("/tmp/a.m4a");
        onlyBudget =
            makeNote(NoteKind::voiceNote, "Budget only", "", "a budget talk", Date(200), Date(900));
        onlyQ3 = makeNote(NoteKind::voiceNote, "Planning", "q3 plans", "", Date(300), Date(800));
        meeting = makeNote(NoteKind::meeting, "Weekly sync", "", "we spoke about the q3 budget",
                           Date(400), Date(700));
        meeting.summary = summaryOf("Decided the Q3 budget.");
        for (const auto* note : {&budget, &onlyBudget, &onlyQ3, &meeting})
            writeNote(*note);
    }

    NoteDocument budget, onlyBudget, onlyQ3, meeting;
};

TEST_F(AgentNoteSearchTest, ValidationComesFirstAndEachRuleHasItsMessage) {
    writeLibrary();
    const std::string tooLong(501, 'a');
    struct Row {
        std::string name;
        std::function<void(AgentNoteSearchRequest&)> change;
        std::optional<std::string> message; // none: the request passes
    };
    const std::string queryMessage = "query must contain no more than 500 characters.";
    const std::string limitMessage = "limit must be between 1 and 50.";
    const std::vector<Row> rows = {
        {"501 characters and a bad limit",
         [&](auto& r) {
             r.query = tooLong;
             r.limit = 0;
         },
         queryMessage},
        {"501 emoji",
         [](auto& r) {
             for (int i = 0; i < 501; ++i)
                 r.query += "\xF0\x9F\x91\x8D";
         },
         queryMessage},
        {"500 characters", [](auto& r) { r.query = std::string(500, 'a'); }, std::nullopt},
        {"limit 0", [](auto& r) { r.limit = 0; }, limitMessage},
        {"limit 51", [](auto& r) { r.limit = 51; }, limitMessage},
        {"limit 1", [](auto& r) { r.limit = 1; }, std::nullopt},
        {"limit 50", [](auto& r) { r.limit = 50; }, std::nullopt},
        {"equal created bounds", [](auto& r) { r.createdAfter = r.createdBefore = Date(5); },
         std::nullopt},
        {"crossed created bounds",
         [](auto& r) {
             r.createdAfter = Date(6);
             r.createdBefore = Date(5);
         },
         "created_after must not be later than created_before."},
        {"crossed updated bounds",
         [](auto& r) {
             r.updatedAfter = Date(6);
             r.updatedBefore = Date(5);
         },
         "updated_after must not be later than updated_before."},
        {"blank query, relevance", [](auto& r) { r.query = " \n\t "; },
         "A relevance sort requires a search query. Use updated_desc for recent notes."},
        {"blank query, updated",
         [](auto& r) {
             r.query = " \n\t ";
             r.sort = Sort::updatedDescending;
         },
         std::nullopt},
        {"punctuation, relevance", [](auto& r) { r.query = "?!"; }, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AgentNoteSearchRequest request = searchFor("budget", 10);
        row.change(request);
        if (!row.message) {
            EXPECT_NO_THROW(search(request));
            continue;
        }
        const auto error = storeErrorOf([&] { search(request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::invalidRequest(*row.message));
        EXPECT_EQ(error->message(), *row.message);
    }
}

TEST_F(AgentNoteSearchTest, QueriesMatchPrefixTermsOfEveryWordAcrossFields) {
    writeLibrary();
    struct Row {
        std::string query;
        Sort sort;
        std::vector<ArtifactID> expected;
    };
    const std::vector<Row> rows = {
        // Both words, as prefixes and in any case, in any field of the note.
        {"budget q3", Sort::updatedDescending, {budget.id, meeting.id}},
        {"BUDGET", Sort::updatedDescending, {budget.id, onlyBudget.id, meeting.id}},
        {"decided", Sort::updatedDescending, {meeting.id}},
        {"?!", Sort::relevance, {}},
        {"nothing", Sort::relevance, {}},
        // Blank query: no filter, newest update first, or newest creation first.
        {"  ", Sort::updatedDescending, {budget.id, onlyBudget.id, onlyQ3.id, meeting.id}},
        {"", Sort::createdDescending, {meeting.id, onlyQ3.id, onlyBudget.id, budget.id}},
        // A title match weighs more than a transcript match.
        {"budget", Sort::relevance, {budget.id, onlyBudget.id, meeting.id}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        EXPECT_EQ(idsOf(search(searchFor(row.query, 10, row.sort))), row.expected);
    }
}

TEST_F(AgentNoteSearchTest, MatchesCarryMetadataAndCleanSnippetsOfTheFieldsThatMatched) {
    writeLibrary();
    auto page = search(searchFor("budget q3", 10));
    ASSERT_EQ(page.notes.size(), 2u);
    const auto& first = page.notes[0];
    EXPECT_EQ(first.id, budget.id);
    EXPECT_EQ(first.kind, NoteKind::voiceNote);
    EXPECT_EQ(first.title, "Budgets for Q3");
    EXPECT_EQ(first.createdAt, Date(100));
    EXPECT_EQ(first.updatedAt, Date(1000));
    EXPECT_TRUE(first.hasUserNotes);
    EXPECT_FALSE(first.hasTranscript);
    EXPECT_TRUE(first.hasAudio);
    EXPECT_EQ(fieldsOf(first), (std::vector<Field>{Field::title, Field::userNotes}));
    EXPECT_EQ(first.snippets[0].text, "Budgets for Q3");
    EXPECT_EQ(first.snippets[1].text, "the budgets grow");

    const auto& second = page.notes[1];
    EXPECT_EQ(second.kind, NoteKind::meeting);
    EXPECT_FALSE(second.hasUserNotes);
    EXPECT_TRUE(second.hasTranscript);
    EXPECT_FALSE(second.hasAudio);
    EXPECT_EQ(fieldsOf(second), (std::vector<Field>{Field::transcript, Field::summary}));

    // Blank queries list notes without snippets.
    page = search(searchFor("", 10, Sort::updatedDescending));
    for (const auto& match : page.notes)
        EXPECT_TRUE(match.snippets.empty());
}

TEST_F(AgentNoteSearchTest, LongTitlesAndSnippetsAreCutByCharacters) {
    std::string title;
    for (int i = 0; i < 600; ++i)
        title += "e\xCC\x81"; // e + combining acute: one character
    std::string transcript;
    for (int i = 0; i < 30; ++i)
        transcript += "alpha" + std::string(30, 'x') + " ";
    transcript += "target";
    for (int i = 0; i < 30; ++i)
        transcript += " omega" + std::string(30, 'y');
    writeNote(makeNote(NoteKind::voiceNote, title + " target", "", transcript, Date(1), Date(2)));
    const auto page = search(searchFor("target", 10));
    ASSERT_EQ(page.notes.size(), 1u);
    EXPECT_EQ(text::graphemeCount(page.notes[0].title), 500u);
    EXPECT_EQ(page.notes[0].title, std::string(text::graphemePrefix(title, 500)));
    ASSERT_EQ(fieldsOf(page.notes[0]), (std::vector<Field>{Field::title, Field::transcript}));
    const std::string& snippet = page.notes[0].snippets[1].text;
    EXPECT_EQ(text::graphemeCount(snippet), 300u);
    EXPECT_EQ(snippet.find("\xEE\x80"), std::string::npos) << "markers removed";
    EXPECT_NE(snippet.find("target"), std::string::npos);
}

TEST_F(AgentNoteSearchTest, KindAndTimeBoundsFilterInclusively) {
    writeLibrary();
    struct Row {
        std::string name;
        std::function<void(AgentNoteSearchRequest&)> change;
        std::vector<ArtifactID> expected;
    };
    const std::vector<Row> rows = {
        {"meetings", [](auto& r) { r.kind = NoteKind::meeting; }, {meeting.id}},
        {"voice notes",
         [](auto& r) { r.kind = NoteKind::voiceNote; },
         {budget.id, onlyBudget.id, onlyQ3.id}},
        {"created from 200",
         [](auto& r) { r.createdAfter = Date(200); },
         {onlyBudget.id, onlyQ3.id, meeting.id}},
        {"created up to 200",
         [](auto& r) { r.createdBefore = Date(200); },
         {budget.id, onlyBudget.id}},
        {"updated 800 to 900",
         [](auto& r) {
             r.updatedAfter = Date(800);
             r.updatedBefore = Date(900);
         },
         {onlyBudget.id, onlyQ3.id}},
        {"voice notes created 300 to 400, updated from 700",
         [](auto& r) {
             r.kind = NoteKind::voiceNote;
             r.createdAfter = Date(300);
             r.createdBefore = Date(400);
             r.updatedAfter = Date(700);
         },
         {onlyQ3.id}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AgentNoteSearchRequest request = searchFor("", 10, Sort::updatedDescending);
        row.change(request);
        EXPECT_EQ(idsOf(search(request)), row.expected);
    }
}

// ---- Paging ----

TEST_F(AgentNoteSearchTest, PagesFollowEachOtherByOffsetAndEndWithoutACursor) {
    writeLibrary();
    const auto all = idsOf(search(searchFor("", 50, Sort::updatedDescending)));
    ASSERT_EQ(all.size(), 4u);

    auto exact = search(searchFor("", 4, Sort::updatedDescending));
    EXPECT_EQ(exact.nextCursor, std::nullopt);

    auto request = searchFor("", 3, Sort::updatedDescending);
    auto first = search(request);
    EXPECT_EQ(idsOf(first), std::vector<ArtifactID>(all.begin(), all.begin() + 3));
    ASSERT_TRUE(first.nextCursor);
    const auto cursor = AgentNoteCursorCodec::decode<AgentNoteSearchCursor>(*first.nextCursor);
    EXPECT_EQ(cursor.version, 3);
    EXPECT_EQ(cursor.offset, 3);
    EXPECT_EQ(cursor.sessionID, store().cursorSessionID());
    EXPECT_EQ(cursor.fingerprint.size(), 64u);
    EXPECT_LE(first.nextCursor->size(), 2048u);
    EXPECT_EQ(first.nextCursor->find_first_of("+/="), std::string::npos);

    // A follow-up may change the page size.
    request.cursor = first.nextCursor;
    request.limit = 1;
    auto second = search(request);
    EXPECT_EQ(idsOf(second), std::vector<ArtifactID>{all[3]});
    EXPECT_EQ(second.nextCursor, std::nullopt);

    request.limit = 2;
    request.cursor = search(searchFor("", 1, Sort::updatedDescending)).nextCursor;
    auto middle = search(request);
    EXPECT_EQ(idsOf(middle), std::vector<ArtifactID>(all.begin() + 1, all.begin() + 3));
    ASSERT_TRUE(middle.nextCursor);
    EXPECT_EQ(AgentNoteCursorCodec::decode<AgentNoteSearchCursor>(*middle.nextCursor).offset, 3);
}

TEST_F(AgentNoteSearchTest, CursorsOfAnotherSearchOrStoreAreInvalid) {
    writeLibrary();
    AgentNoteSearchRequest original = searchFor("budget", 1, Sort::updatedDescending);
    original.kind = NoteKind::voiceNote;
    original.createdAfter = Date(50);
    const auto cursor = search(original).nextCursor;
    ASSERT_TRUE(cursor);
    const auto decoded = AgentNoteCursorCodec::decode<AgentNoteSearchCursor>(*cursor);

    auto forged = [&](std::function<void(AgentNoteSearchCursor&)> change) {
        AgentNoteSearchCursor copy = decoded;
        change(copy);
        return AgentNoteCursorCodec::encode(copy);
    };
    struct Row {
        std::string name;
        std::function<void(AgentNoteSearchRequest&)> change;
    };
    const std::vector<Row> rows = {
        {"other query", [](auto& r) { r.query = "q3"; }},
        {"other kind", [](auto& r) { r.kind = std::nullopt; }},
        {"other bound", [](auto& r) { r.createdAfter = Date(51); }},
        {"added bound", [](auto& r) { r.updatedBefore = Date(5000); }},
        {"other sort", [](auto& r) { r.sort = Sort::relevance; }},
        {"other version", [&](auto& r) { r.cursor = forged([](auto& c) { c.version = 2; }); }},
        {"other session",
         [&](auto& r) {
             r.cursor = forged([](auto& c) { c.sessionID = UUID::random().uuidString(); });
         }},
        {"negative offset", [&](auto& r) { r.cursor = forged([](auto& c) { c.offset = -1; }); }},
        {"offset above ten million",
         [&](auto& r) { r.cursor = forged([](auto& c) { c.offset = 10'000'001; }); }},
        {"not a cursor", [](auto& r) { r.cursor = "not a cursor!"; }},
        {"read cursor",
         [](auto& r) { r.cursor = AgentNoteCursorCodec::encode(AgentNoteReadCursor{}); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        AgentNoteSearchRequest request = original;
        request.cursor = cursor;
        row.change(request);
        const auto error = storeErrorOf([&] { search(request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::invalidCursor());
    }

    // The surrounding white space of the query does not change the search.
    AgentNoteSearchRequest trimmed = original;
    trimmed.query = "  budget\n";
    trimmed.cursor = cursor;
    EXPECT_NO_THROW(search(trimmed));
    // An offset of exactly ten million is still a valid position (past the end).
    trimmed.cursor = forged([](auto& c) { c.offset = 10'000'000; });
    EXPECT_TRUE(search(trimmed).notes.empty());

    // A new store (a new helper process) refuses the old cursor.
    closeStore();
    AgentNoteSearchRequest again = original;
    again.cursor = cursor;
    const auto error = storeErrorOf([&] { search(again); });
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, AgentNoteStoreError::invalidCursor());
}

TEST_F(AgentNoteSearchTest, AnyNoteChangeMakesCursorsStale) {
    writeLibrary();
    const std::vector<std::pair<std::string, std::function<void()>>> changes = {
        {"edit",
         [&] {
             onlyQ3.title = "Renamed";
             writeNote(onlyQ3);
         }},
        {"add", [&] { writeNote(makeNote(NoteKind::voiceNote, "New", "", "", Date(5), Date(6))); }},
        {"delete", [&] { deleteNote(onlyBudget.id); }},
        {"live write",
         [&] {
             writeLive(meeting.id, meeting_test::document(), 1, {liveSegment(1, {"hello"})},
                       Date(9000));
         }},
    };
    for (const auto& [name, change] : changes) {
        SCOPED_TRACE(name);
        AgentNoteSearchRequest request = searchFor("", 1, Sort::updatedDescending);
        request.cursor = search(request).nextCursor;
        ASSERT_TRUE(request.cursor);
        change();
        const auto error = storeErrorOf([&] { search(request); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::staleCursor());
    }
}

// ---- Live meetings ----

TEST_F(AgentNoteSearchTest, RecordingMeetingsAreSearchedInTheirLiveTranscript) {
    writeLibrary();
    // The stored transcript says "budget"; the live one says something else.
    writeLive(meeting.id, meeting_test::document(), 4,
              {liveSegment(1, {"quarterly", "forecast"}), liveSegment(2, {"hiring", "plans"}, 20)},
              Date(5000));
    const auto voice = makeNote(NoteKind::voiceNote, "Forecast memo", "", "", Date(500), Date(600));
    writeNote(voice);

    struct Row {
        std::string query;
        std::optional<NoteKind> kind;
        std::vector<ArtifactID> expected;
        Sort sort = Sort::updatedDescending;
    };
    const std::vector<Row> rows = {
        {"forecast", std::nullopt, {meeting.id, voice.id}},
        // A live match has no full-text score and ranks as a score of -1, behind a stored title
        // match (scores are negative, lower is better).
        {"forecast", std::nullopt, {voice.id, meeting.id}, Sort::relevance},
        {"forecast", std::nullopt, {voice.id, meeting.id}, Sort::createdDescending},
        {"forecast", NoteKind::meeting, {meeting.id}},
        {"hiring", std::nullopt, {meeting.id}},
        {"weekly", std::nullopt, {meeting.id}},      // the title is searched live as well
        {"spoke", std::nullopt, {}},                 // only in the stored transcript
        {"decided", std::nullopt, {meeting.id}},     // the summary stays
        {"budget", NoteKind::meeting, {meeting.id}}, // through the summary only
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.query);
        auto request = searchFor(row.query, 10, row.sort);
        request.kind = row.kind;
        EXPECT_EQ(idsOf(search(request)), row.expected);
    }

    auto page = search(searchFor("forecast", 10, Sort::updatedDescending));
    const auto& live = page.notes.at(0);
    EXPECT_EQ(live.updatedAt, Date(5000));
    EXPECT_TRUE(live.hasTranscript);
    EXPECT_FALSE(live.hasUserNotes);
    ASSERT_EQ(fieldsOf(live), std::vector<Field>{Field::transcript});
    EXPECT_NE(live.snippets[0].text.find("forecast"), std::string::npos);

    // Listed without a query, a live note keeps its stored flags but takes the live ones.
    page = search(searchFor("", 10, Sort::updatedDescending));
    EXPECT_EQ(page.notes.at(0).id, meeting.id);
    EXPECT_TRUE(page.notes.at(0).snippets.empty());
}

TEST_F(AgentNoteSearchTest, AStoredRowThatCannotBeMappedFailsTheWholeSearch) {
    writeLibrary();
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"id", "INSERT INTO notes (id, kind, title, transcript, created_at, updated_at, payload, "
               "user_notes) VALUES ('not-a-uuid', 'voiceNote', 't', '', 1, 2, X'00', '')"},
        {"kind", "INSERT INTO notes (id, kind, title, transcript, created_at, updated_at, payload, "
                 "user_notes) VALUES ('" +
                     UUID::random().description() + "', 'memo', 't', '', 1, 2, X'00', '')"},
    };
    for (const auto& [name, insert] : rows) {
        SCOPED_TRACE(name);
        db().execute(insert);
        const auto error =
            storeErrorOf([&] { search(searchFor("", 50, Sort::updatedDescending)); });
        ASSERT_TRUE(error);
        EXPECT_EQ(*error, AgentNoteStoreError::databaseUnavailable());
        db().execute("DELETE FROM notes WHERE title = 't'");
    }
}

} // namespace
} // namespace vell::storage::testing

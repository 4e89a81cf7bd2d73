// "search_notes" and "read_note" through the helper's server, over a database the test writes.

#include "HelperFixture.hpp"

#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellMCPServer/Tools/VellMCPService.hpp"

namespace vell::mcp::testing {
namespace {

using storage::testing::makeNote;
using storage::testing::summaryOf;

class NoteToolsTest : public HelperTest {
protected:
    void writeLibrary() {
        budget = makeNote(NoteKind::voiceNote, "Budgets Q3/Q4", "the budgets grow", "",
                          Date(100.25), Date(1000));
        budget.audioFileURL = URL::fileURL("/tmp/a.m4a");
        planning = makeNote(NoteKind::voiceNote, "Planning", "q3 plans", "", Date(300), Date(800));
        meeting = makeNote(NoteKind::meeting, "Weekly sync", "", "we spoke about the budget",
                           Date(400), Date(900));
        for (const auto* note : {&budget, &planning, &meeting})
            writeNote(*note);
    }
    std::vector<std::string> idsOf(const json& output) {
        std::vector<std::string> ids;
        for (const auto& note : output["notes"])
            ids.push_back(note["note_id"]);
        return ids;
    }
    static std::string id(const NoteDocument& note) { return note.id.rawValue.description(); }

    NoteDocument budget, planning, meeting;
};

TEST_F(NoteToolsTest, SearchArgumentsAreCheckedInOrderWithTheirMessages) {
    const std::string inv = "invalid_arguments: ";
    const std::pair<json, std::string> rows[] = {
        {{{"zeta", 1}, {"alpha", 2}, {"kind", 3}}, inv + "Unknown argument: alpha."},
        {{{"query", 5}}, inv + "query must be a string."},
        {{{"query", std::string(501, 'a')}},
         inv + "query must contain no more than 500 characters."},
        {{{"kind", "Meeting"}}, inv + "kind must be meeting or voice_note."},
        {{{"kind", nullptr}}, inv + "kind must be a string."},
        {{{"sort", "newest"}}, inv + "sort must be relevance, created_desc, or updated_desc."},
        {{{"sort", "relevance"}},
         inv + "A relevance sort requires a search query. Use "
               "updated_desc for recent notes."},
        {{{"created_after", "2026-10-11"}}, inv + "created_after must be an RFC 3339 timestamp."},
        {{{"updated_before", "2026-10-11T09:30:00"}},
         inv + "updated_before must be an RFC 3339 timestamp."},
        {{{"created_before", "2026-10-11T09:30:00+0200"}},
         inv + "created_before must be an RFC 3339 timestamp."},
        {{{"created_after", "2026-10-12T00:00:00Z"}, {"created_before", "2026-10-11T00:00:00Z"}},
         inv + "created_after must not be later than created_before."},
        {{{"limit", "5"}}, inv + "limit must be an integer."},
        {{{"limit", 10.5}}, inv + "limit must be an integer."},
        {{{"limit", 0}}, inv + "limit must be between 1 and 50."},
        {{{"limit", 51}}, inv + "limit must be between 1 and 50."},
        {{{"cursor", 3}}, inv + "cursor must be a string."},
        {{{"cursor", "nonsense"}},
         "invalid_cursor: The continuation cursor is invalid. Start the request again."},
    };
    for (const auto& [arguments, text] : rows)
        EXPECT_EQ(failureText(call("search_notes", arguments)), text) << arguments;

    const json accepted[] = {
        {{"query", std::string(500, 'a')}},
        {{"created_after", "2026-10-11T09:30:00Z"}},
        {{"created_after", "2026-10-11T09:30:00.250+02:00"}},
        {{"query", "  \n "}},
    };
    for (const auto& arguments : accepted)
        EXPECT_FALSE(call("search_notes", arguments).contains("isError")) << arguments;
    std::string letters;
    for (int i = 0; i < 500; ++i)
        letters += "\xC3\xA9"; // é, two bytes
    EXPECT_FALSE(call("search_notes", {{"query", letters}}).contains("isError"));
}

TEST_F(NoteToolsTest, SearchResultsCarryTheMatchesInTheToolsShape) {
    writeLibrary();
    // No arguments: most recently updated first.
    const json all = output(call("search_notes"));
    EXPECT_EQ(idsOf(all), (std::vector<std::string>{id(budget), id(meeting), id(planning)}));
    EXPECT_FALSE(all.contains("next_cursor"));
    const json& first = all["notes"][0];
    EXPECT_EQ(first["title"], "Budgets Q3/Q4");
    EXPECT_EQ(first["kind"], "voice_note");
    EXPECT_EQ(first["created_at"], "2001-01-01T00:01:40.250Z");
    EXPECT_EQ(first["updated_at"], "2001-01-01T00:16:40.000Z");
    EXPECT_EQ(first["has_audio"], true);
    EXPECT_EQ(first["has_user_notes"], true);
    EXPECT_EQ(first["has_transcript"], false);
    EXPECT_EQ(all["notes"][1]["kind"], "meeting");
    // Slashes stay as they are in the text.
    const json raw = call("search_notes");
    EXPECT_NE(raw["content"][0]["text"].get<std::string>().find("Q3/Q4"), std::string::npos);

    const json matched = output(call("search_notes", {{"query", "budget"}}));
    ASSERT_EQ(idsOf(matched).size(), 2u);
    for (const auto& note : matched["notes"]) {
        std::vector<std::string> fields;
        for (const auto& snippet : note["snippets"])
            fields.push_back(snippet["field"]);
        EXPECT_EQ(note["matched_fields"], json(fields));
        EXPECT_FALSE(fields.empty());
    }
    EXPECT_EQ(idsOf(output(call("search_notes", {{"kind", "meeting"}}))),
              std::vector<std::string>{id(meeting)});
    EXPECT_EQ(idsOf(output(call("search_notes", {{"sort", "created_desc"}}))),
              (std::vector<std::string>{id(meeting), id(planning), id(budget)}));
}

TEST_F(NoteToolsTest, SearchPagesFollowTheirCursorUntilTheLast) {
    writeLibrary();
    const json page1 = output(call("search_notes", {{"limit", 2}}));
    ASSERT_TRUE(page1.contains("next_cursor"));
    const json page2 =
        output(call("search_notes", {{"limit", 5}, {"cursor", page1["next_cursor"]}}));
    EXPECT_EQ(idsOf(page2), std::vector<std::string>{id(planning)});
    EXPECT_FALSE(page2.contains("next_cursor"));
    EXPECT_EQ(
        failureText(call("search_notes", {{"kind", "meeting"}, {"cursor", page1["next_cursor"]}})),
        "invalid_cursor: The continuation cursor is invalid. Start the request again.");
    writeNote(makeNote(NoteKind::voiceNote, "New", "", "", Date(1), Date(2)));
    EXPECT_EQ(failureText(call("search_notes", {{"limit", 2}, {"cursor", page1["next_cursor"]}})),
              "stale_cursor: Vell One notes changed while the request was in progress. Start "
              "the request again.");
}

TEST_F(NoteToolsTest, ReadArgumentsAreCheckedInOrderWithTheirMessages) {
    writeLibrary();
    const std::string inv = "invalid_arguments: ";
    const std::string notAnID = inv + "note_id must be an Vell One note ID.";
    const std::pair<json, std::string> rows[] = {
        {nullptr, notAnID},
        {json::object(), notAnID},
        {{{"note_id", "abc"}}, notAnID},
        {{{"note_id", ""}}, inv + "note_id must be a non-empty string."},
        {{{"note_id", 12}}, inv + "note_id must be a non-empty string."},
        {{{"title", "x"}}, inv + "Unknown argument: title."},
        {{{"note_id", id(budget)}, {"max_characters", "5"}},
         inv + "max_characters must be an integer."},
        {{{"note_id", id(budget)}, {"cursor", false}}, inv + "cursor must be a string."},
        {{{"note_id", id(budget)}, {"max_characters", 0}},
         inv + "max_characters must be between 1 and 50000."},
        {{{"note_id", id(budget)}, {"max_characters", 50001}},
         inv + "max_characters must be between 1 and 50000."},
        {{{"note_id", UUID::random().uuidString()}},
         "note_not_found: The note was not found. It may have been deleted."},
        {{{"note_id", id(budget)}, {"cursor", "x"}},
         "invalid_cursor: The continuation cursor is invalid. Start the request again."},
    };
    for (const auto& [arguments, text] : rows)
        EXPECT_EQ(failureText(call("read_note", arguments)), text) << arguments;
}

TEST_F(NoteToolsTest, ReadingFollowsTheCursorsPageByPage) {
    auto note = makeNote(NoteKind::meeting, "Sized", std::string(30, 'n'), std::string(100, 't'),
                         Date(10), Date(20));
    note.summary = summaryOf(std::string(10, 's'));
    writeNote(note);
    struct Page {
        bool notes, transcript, summary, header, next;
        std::int64_t returned;
    };
    const Page pages[] = {{true, true, false, true, true, 50},
                          {false, true, false, false, true, 50},
                          {false, true, true, false, false, 40}};
    json cursor;
    for (const auto& expected : pages) {
        json arguments = {{"note_id", note.id.rawValue.uuidString()}, {"max_characters", 50}};
        if (!cursor.is_null())
            arguments["cursor"] = cursor;
        const json page = output(call("read_note", arguments));
        EXPECT_EQ(page["note_id"], note.id.rawValue.description());
        EXPECT_EQ(page["kind"], "meeting");
        EXPECT_EQ(page.contains("user_notes"), expected.notes);
        EXPECT_EQ(page.contains("transcript"), expected.transcript);
        EXPECT_EQ(page.contains("summary"), expected.summary);
        EXPECT_EQ(page.contains("header"), expected.header);
        EXPECT_EQ(page.contains("next_cursor"), expected.next);
        EXPECT_EQ(page["returned_characters"], expected.returned);
        EXPECT_EQ(page["summary_revision"], AgentNoteRevision::summaryRevision(note.summary));
        EXPECT_EQ(page["note_moments"], json::array());
        cursor = page.value("next_cursor", json());
        if (expected.summary) {
            EXPECT_EQ(page["summary"], json({{"text", "ssssssssss"},
                                             {"start_character", 0},
                                             {"end_character", 10},
                                             {"total_characters", 10},
                                             {"written_by", "Claude"},
                                             {"written_at", "2026-05-09T06:13:20.000Z"}}));
        }
        if (expected.notes) {
            EXPECT_EQ(page["user_notes"], json({{"text", std::string(30, 'n')},
                                                {"start_character", 0},
                                                {"end_character", 30},
                                                {"total_characters", 30}}));
        }
    }
}

TEST_F(NoteToolsTest, ANoteWithoutSummaryStillGivesItsSummaryRevision) {
    writeLibrary();
    const json page = output(call("read_note", {{"note_id", id(planning)}}));
    EXPECT_FALSE(page.contains("summary"));
    EXPECT_FALSE(page.contains("next_cursor"));
    EXPECT_EQ(page["summary_revision"], AgentNoteRevision::summaryRevision(std::nullopt));
    EXPECT_EQ(page["has_audio"], false);
    EXPECT_EQ(page["user_notes"]["text"], "q3 plans");
}

TEST_F(NoteToolsTest, TheDatabaseIsOpenedWhenFirstReadAndRetriedUntilItCanBe) {
    vell::testing::TemporaryFolder later;
    startHelper(later / "vell.sqlite");
    EXPECT_EQ(failureText(call("search_notes")),
              "notes_unavailable: Vell One\u2019s notes database is unavailable. Open Vell One "
              "once, then try again.");
    closeApplication(); // the whole database in its main file
    std::filesystem::copy_file(databaseURL(), later / "vell.sqlite");
    EXPECT_EQ(output(call("search_notes"))["notes"], json::array());
}

TEST_F(NoteToolsTest, ADatabaseOfAnotherVersionIsReportedAsSuch) {
    db().execute("PRAGMA user_version = 19");
    EXPECT_EQ(failureText(call("read_note", {{"note_id", UUID::random().uuidString()}})),
              "incompatible_database: The helper and notes database use different versions. "
              "Open Vell One to finish updating, then restart your AI app.");
}

// A notes reader that fails with what it was given.
class FailingNotes final : public AgentNoteReading {
public:
    explicit FailingNotes(std::exception_ptr error) : error_(std::move(error)) {}
    Executor& executor() override { return executor_; }
    Task<AgentNoteSearchPage> searchNotes(AgentNoteSearchRequest) override {
        std::rethrow_exception(error_);
        co_return AgentNoteSearchPage{};
    }
    Task<AgentNoteReadPage> readNote(AgentNoteReadRequest) override {
        std::rethrow_exception(error_);
        co_return AgentNoteReadPage{};
    }

private:
    SerialExecutor executor_;
    std::exception_ptr error_;
};

TEST(NoteToolFailuresTest, FailuresOtherThanTheStoresOwnReadAsNotesUnavailable) {
    const std::pair<std::exception_ptr, std::string> rows[] = {
        {std::make_exception_ptr(std::runtime_error("unexpected file error")),
         "notes_unavailable: Vell One could not read notes right now."},
        {std::make_exception_ptr(AgentNoteStoreError::invalidRequest("Bad.")),
         "invalid_arguments: Bad."},
    };
    for (const auto& [error, text] : rows) {
        VellMCPService service(
            std::make_shared<FailingNotes>(error), [] { return true; }, nullptr,
            [] { return std::nullopt; });
        const json result = blockingWait(service.call(
            {{"name", "read_note"}, {"arguments", {{"note_id", UUID().uuidString()}}}}));
        EXPECT_EQ(result["content"][0]["text"], text);
        EXPECT_EQ(result["isError"], true);
    }
    VellMCPService service(
        std::make_shared<FailingNotes>(std::make_exception_ptr(CancellationError())),
        [] { return true; }, nullptr, [] { return std::nullopt; });
    EXPECT_THROW(blockingWait(service.call({{"name", "search_notes"}})), CancellationError);
}

} // namespace
} // namespace vell::mcp::testing

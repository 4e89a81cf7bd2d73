#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Notes/NoteSummaryUpdateError.hpp"
#include "VellStorage/NoteFiles/NoteFiles.hpp"

#include <fstream>
#include <functional>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using namespace testing;

class NotesStoreTest : public NoteStoreTest {};

TEST_F(NotesStoreTest, AWholeNoteWriteFillsTheRowTheSearchRowAndTheFolder) {
    NoteDocument note = makeNote(1, "Quarterly plan", Date(700000100), "we hired two people");
    note.audioFileURL = URL::fileURL("/home/me/Audio/plan.m4a");
    note.meetingCaptureID = noteID(77);
    note.calendarEvent = calendarEvent("evt-1");
    const std::int64_t before = generation();
    wait(store->upsert(note));

    EXPECT_EQ(wait(store->note(note.id)), note);
    const SQLiteValues id{idText(note.id)};
    EXPECT_EQ(texts("SELECT kind || '|' || title || '|' || user_notes || '|' || audio_url || '|' "
                    "|| meeting_capture_id || '|' || calendar_event_key FROM notes WHERE id = ?",
                    id),
              std::vector<std::string>{"voiceNote|Quarterly plan|typed notes|"
                                       "file:///home/me/Audio/plan.m4a|" +
                                       noteID(77).rawValue.description() + "|" +
                                       note.calendarEvent->eventKey()});
    EXPECT_EQ(scalar("SELECT CAST(created_at AS INTEGER) FROM notes WHERE id = ?", id),
              700000000 + 978307200);
    EXPECT_EQ(scalar("SELECT CAST(updated_at AS INTEGER) FROM notes WHERE id = ?", id),
              700000100 + 978307200);
    EXPECT_EQ(
        texts("SELECT title || '|' || transcript || '|' || summary FROM notes_fts WHERE id = ?",
              id),
        std::vector<std::string>{"Quarterly plan|we hired two people|"});
    EXPECT_GT(generation(), before);
    EXPECT_EQ(folderOf(note.id).filename(), NoteFiles::folderName("Quarterly plan", note.id));
    EXPECT_TRUE(fs::exists(folderOf(note.id) / "transcript.md"));

    // A second write replaces the row and leaves exactly one search row.
    note.transcript = "we hired three people";
    wait(store->upsert(note));
    EXPECT_EQ(texts("SELECT transcript FROM notes_fts WHERE id = ?", id),
              std::vector<std::string>{"we hired three people"});
    EXPECT_EQ(wait(store->note(note.id)), note);
}

// Search rows are found through an index on their id that the open adds; a store opened by an
// older build has none, and its writes and deletes must find the same rows by scanning.
TEST_F(NotesStoreTest, SearchRowsAreReplacedAndDeletedWithAndWithoutTheIdIndex) {
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM sqlite_master WHERE name IN ('notes_fts_content_id', "
                     "'dictation_history_fts_content_id')"),
              2);
    EXPECT_EQ(texts("SELECT v FROM notes_fts_config WHERE k = 'automerge'"),
              std::vector<std::string>{"16"});
    for (const bool indexed : {true, false}) {
        if (!indexed) {
            wait(store->perform(
                [](SQLiteDatabase& db) { db.execute("DROP INDEX notes_fts_content_id"); }));
        }
        NoteDocument kept = makeNote(indexed ? 1 : 3, "Kept", Date(700000100), "kept words");
        NoteDocument note = makeNote(indexed ? 2 : 4, "Plan", Date(700000200), "first words");
        wait(store->upsert(kept));
        wait(store->upsert(note));
        note.transcript = "second words";
        wait(store->upsert(note));
        const SQLiteValues id{idText(note.id)};
        EXPECT_EQ(texts("SELECT transcript FROM notes_fts WHERE id = ?", id),
                  std::vector<std::string>{"second words"})
            << indexed;
        wait(store->deleteNote(note.id));
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE id = ?", id), 0) << indexed;
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE id = ?", {idText(kept.id)}), 1)
            << indexed;
    }
}

TEST_F(NotesStoreTest, TheStoresLookupsAgreeWithTheInterfaceDefaults) {
    NoteDocument first = makeNote(1, "First", Date(700000100));
    first.meetingCaptureID = noteID(71);
    NoteDocument second = makeNote(2, "Second", Date(700000200));
    second.calendarEvent = calendarEvent("evt-2");
    wait(store->upsert(first));
    wait(store->upsert(second));
    for (const ArtifactID& id : {noteID(1), noteID(2), noteID(3)}) {
        EXPECT_EQ(wait(store->note(id)), wait(store->NoteStoring::note(id)));
    }
    for (const ArtifactID& capture : {noteID(71), noteID(72)}) {
        EXPECT_EQ(wait(store->noteWithMeetingCaptureID(capture)),
                  wait(store->NoteStoring::noteWithMeetingCaptureID(capture)));
    }
}

TEST_F(NotesStoreTest, TheStoresWritesAgreeWithTheInterfaceDefaults) {
    // The same starting notes in two files: one changed through the store's own operations,
    // one through the defaults, which go through `note`, `notes` and `upsert`.
    auto other = makeOwnedActor<SQLiteStore>(
        folder / "other/vell.sqlite", std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    NoteDocument note = makeNote(1, "Meeting", Date(700000100));
    note.summary = makeSummary("first summary");
    for (SQLiteStore* target : {store.get(), other.get()}) {
        wait(target->upsert(note));
    }
    const MeetingCaptureArtifact capture =
        makeCapture(1, Date(700000000), "/a/system.m4a", "/a/mic.m4a");
    EXPECT_EQ(wait(store->attachMeetingCapture(note.id, capture)),
              wait(other->NoteStoring::attachMeetingCapture(note.id, capture)));
    EXPECT_EQ(wait(store->attachMeetingCapture(noteID(9), capture)),
              wait(other->NoteStoring::attachMeetingCapture(noteID(9), capture)));

    const std::string revision = AgentNoteRevision::summaryRevision(note.summary);
    EXPECT_EQ(wait(store->updateSummary(note.id, makeSummary("second"), revision)),
              wait(other->NoteStoring::updateSummary(note.id, makeSummary("second"), revision)));
    for (SQLiteStore* target : {store.get(), other.get()}) {
        const bool byDefault = target == other.get();
        try {
            if (byDefault) {
                (void)wait(target->NoteStoring::updateSummary(note.id, std::nullopt, revision));
            } else {
                (void)wait(target->updateSummary(note.id, std::nullopt, revision));
            }
            ADD_FAILURE() << "a stale revision was accepted";
        } catch (const NoteSummaryUpdateError& error) {
            EXPECT_EQ(error.errorCase(), NoteSummaryUpdateError::Case::summaryChanged);
        }
    }
    EXPECT_EQ(wait(store->notes()), wait(other->notes()));
}

// A note folder that cannot be written or read fails the operation in the store's words: the
// file system's text names the note's folder (its title) and is kept for the event log only.
TEST_F(NotesStoreTest, FileFailuresReachTheCallerInTheStoresWords) {
    std::vector<std::string> events;
    store.reset();
    store = makeOwnedActor<SQLiteStore>(
        file, std::nullopt, std::nullopt, 300,
        SQLiteStore::Environment{.eventLog = [&](std::string kind, std::string detail) {
            events.push_back(kind + ": " + detail);
        }});
    const auto storeError = [&](auto&& operation) -> std::optional<VellError> {
        try {
            operation();
        } catch (const VellError& error) {
            return error;
        } catch (const std::exception& error) {
            ADD_FAILURE() << "not the store's error: " << error.what();
        }
        return std::nullopt;
    };
    // Something that is not a folder stands where the new note's folder goes.
    const NoteDocument blocked = makeNote(1, "Blocked", Date(700000100));
    const fs::path notetaker = folder / "Vell One/Notetaker";
    fs::create_directories(notetaker);
    std::ofstream(notetaker / NoteFiles::folderName(blocked.title, blocked.id)) << "a file";
    // A stored note whose document went missing.
    const NoteDocument lost = makeNote(2, "Lost", Date(700000200));
    wait(store->upsert(lost));
    fs::remove(folderOf(lost.id) / ".current/document.json");

    struct Case {
        const char* name;
        std::function<void()> operation;
        const char* detail;
    };
    const Case cases[] = {
        {"save", [&] { wait(store->upsert(blocked)); }, "The note's files could not be saved."},
        {"read", [&] { wait(store->note(lost.id)); }, "The note's files could not be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        events.clear();
        const auto error = storeError(c.operation);
        ASSERT_TRUE(error);
        EXPECT_EQ(error->errorCase(), VellError::Case::storageFailure);
        EXPECT_EQ(error->detail(), c.detail);
        EXPECT_EQ(std::string(error->what()).find(folder.path().string()), std::string::npos);
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].rfind("store_note_files_failed: file system error ", 0), 0u)
            << events[0];
    }
    EXPECT_EQ(wait(store->note(blocked.id)), std::nullopt);
}

TEST_F(NotesStoreTest, ARenamedNoteKeepsItsFolderNameUntilItSettles) {
    NoteDocument note = makeNote(1, "Draft title", Date(700000100));
    wait(store->upsert(note));
    const fs::path root = folder / "Vell One/Notetaker";
    EXPECT_TRUE(fs::exists(root / NoteFiles::folderName("Draft title", note.id)));

    (void)wait(store->updateContents(note.id, "Final title", "typed notes", std::nullopt,
                                     "plain words", Date(700000200)));
    EXPECT_EQ(folderOf(note.id).filename(), NoteFiles::folderName("Draft title", note.id));

    const std::string updatedAt = texts("SELECT updated_at FROM notes")[0];
    const std::string search = texts("SELECT title FROM notes_fts")[0];
    const std::int64_t before = generation();
    wait(store->settleFolder(note.id));
    EXPECT_EQ(generation(), before + 1);
    EXPECT_EQ(folderOf(note.id).filename(), NoteFiles::folderName("Final title", note.id));
    EXPECT_TRUE(fs::exists(root / NoteFiles::folderName("Final title", note.id) / "notes.md"));
    EXPECT_EQ(texts("SELECT updated_at FROM notes")[0], updatedAt);
    EXPECT_EQ(texts("SELECT title FROM notes_fts")[0], search);

    // Settled already, or not stored: nothing is written.
    wait(store->settleFolder(note.id));
    wait(store->settleFolder(noteID(9)));
    EXPECT_EQ(generation(), before + 1);
    EXPECT_EQ(wait(store->note(note.id))->title, "Final title");
}

TEST_F(NotesStoreTest, UpdateSummaryChecksTheExpectedRevisionAndKeepsTheUpdateTime) {
    NoteDocument note = makeNote(1, "Review", Date(700000100));
    wait(store->upsert(note));
    const std::string none = AgentNoteRevision::summaryRevision(std::nullopt);

    const auto written = wait(store->updateSummary(note.id, makeSummary("## Decisions"), none));
    EXPECT_EQ(written.noteID, note.id);
    EXPECT_EQ(written.summary, makeSummary("## Decisions"));
    EXPECT_EQ(written.summaryRevision,
              AgentNoteRevision::summaryRevision(makeSummary("## Decisions")));
    EXPECT_EQ(texts("SELECT summary FROM notes_fts"), std::vector<std::string>{"## Decisions"});
    EXPECT_EQ(wait(store->note(note.id))->updatedAt, note.updatedAt);

    struct Case {
        const char* name;
        ArtifactID id;
        std::optional<std::string> expected;
        NoteSummaryUpdateError::Case error;
    };
    const Case failures[] = {
        {"the same expected revision again", note.id, none,
         NoteSummaryUpdateError::Case::summaryChanged},
        {"no such note", noteID(9), std::nullopt, NoteSummaryUpdateError::Case::noteNotFound},
    };
    for (const Case& c : failures) {
        try {
            (void)wait(store->updateSummary(c.id, makeSummary("other"), c.expected));
            ADD_FAILURE() << c.name;
        } catch (const NoteSummaryUpdateError& error) {
            EXPECT_EQ(error.errorCase(), c.error) << c.name;
        }
    }
    EXPECT_EQ(wait(store->note(note.id))->summary, makeSummary("## Decisions"));

    // Without an expected revision the write is unconditional; clearing empties the search text.
    const auto cleared = wait(store->updateSummary(note.id, std::nullopt, std::nullopt));
    EXPECT_EQ(cleared.summaryRevision, none);
    EXPECT_EQ(texts("SELECT summary FROM notes_fts"), std::vector<std::string>{""});
    EXPECT_EQ(wait(store->note(note.id))->summary, std::nullopt);
}

TEST_F(NotesStoreTest, TheNoteLimitRemovesTheOldestNotesWithTheirSearchRowsAndFolders) {
    store = open(2);
    const NoteDocument oldest = makeNote(1, "Oldest", Date(700000100));
    wait(store->upsert(oldest));
    const fs::path oldestFolder = folderOf(oldest.id);
    wait(store->upsert(makeNote(2, "Middle", Date(700000300))));
    wait(store->upsert(makeNote(3, "Newest", Date(700000200))));

    const auto kept = wait(store->notes());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].title, "Middle");
    EXPECT_EQ(kept[1].title, "Newest");
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts WHERE id = ?", {idText(oldest.id)}), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM notes_fts"), 2);
    EXPECT_FALSE(fs::exists(oldestFolder));
}

} // namespace
} // namespace vell::storage

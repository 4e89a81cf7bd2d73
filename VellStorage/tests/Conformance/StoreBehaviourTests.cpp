// The behaviour every store of the application shows, run against the SQLite store on a real
// database file and against the in-memory double that other modules' tests use in its place,
// so that the double cannot drift from the store it stands for. What only the real store has
// (its rows, its folders) is checked for it alone, inside the same test.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/JSON/DecodingError.hpp"
#include "VellCore/testing/InMemoryStore.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/tests/Protocols/ProtocolTestSupport.hpp"
#include "VellStorage/NoteFiles/NoteFiles.hpp"
#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"
#include "VellStorage/tests/StoreBuilders.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <unordered_set>
#include <vector>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;

using testing::cachedEvent;
using testing::calendarEvent;
using testing::command;
using testing::commandErrorOf;
using testing::makeNote;
using testing::noteID;

// ---- The two stores ----

struct InMemoryKind {
    static constexpr bool real = false;
    ManualExecutor pool;
    vell::testing::InMemoryStore store{pool};
    template <class T> T run(Task<T> task) { return vell::testing::run(pool, std::move(task)); }
};

struct SQLiteKind {
    static constexpr bool real = true;
    vell::testing::TemporaryFolder folder;
    SQLiteStore store{folder / "Vell One/vell.sqlite", std::nullopt, std::nullopt, 300,
                      SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}}};
    ~SQLiteKind() { blockingWait(store.shutdown()); }
    template <class T> T run(Task<T> task) { return blockingWait(std::move(task)); }
    void execute(const std::string& sql) {
        blockingWait(store.perform([&](SQLiteDatabase& db) { db.execute(sql); }));
    }
    // Column 0 of the first row of `sql` on the store's own connection.
    std::int64_t scalar(const std::string& sql, SQLiteValues values = {}) {
        return blockingWait(
            store.perform([&](SQLiteDatabase& db) { return db.scalarInt(sql, values); }));
    }
    std::int64_t generation() { return scalar("SELECT revision FROM note_generation"); }
    // Column 0 of every row, as text.
    std::vector<std::string> texts(const std::string& sql, SQLiteValues values = {}) {
        return blockingWait(store.perform([&](SQLiteDatabase& db) {
            std::vector<std::string> result;
            for (const Bytes& bytes : db.queryBlobs(sql, values)) {
                result.emplace_back(bytes.begin(), bytes.end());
            }
            return result;
        }));
    }
    // The folder the note's row names, or empty.
    fs::path folderOf(const ArtifactID& id) {
        const auto url = blockingWait(store.directory(id));
        return url ? fs::path(url->path()) : fs::path();
    }
    std::ptrdiff_t revisionCount(const ArtifactID& id) {
        const fs::path revisions = folderOf(id) / ".revisions";
        return std::distance(fs::directory_iterator(revisions), fs::directory_iterator());
    }
};

struct KindNames {
    template <class Kind> static std::string GetName(int) {
        return Kind::real ? "SQLiteStore" : "InMemoryStore";
    }
};

template <class Kind> class StoreBehaviour : public ::testing::Test {
protected:
    auto& store() { return kind.store; }
    template <class T> T wait(Task<T> task) { return kind.run(std::move(task)); }
    Kind kind;
};

using StoreKinds = ::testing::Types<InMemoryKind, SQLiteKind>;
TYPED_TEST_SUITE(StoreBehaviour, StoreKinds, KindNames);

// ---- Builders ----

DictionaryTerm term(std::string canonical, double createdAt = 100) {
    return DictionaryTerm{.id = UUID::random(),
                          .canonical = std::move(canonical),
                          .createdAt = Date(createdAt),
                          .updatedAt = Date(createdAt)};
}

// The term as a comparison sees it once the store stamped its own save time.
DictionaryTerm unstamped(DictionaryTerm term) {
    term.updatedAt = Date(0);
    return term;
}

Snippet snippet(std::string trigger, std::string expansion = "expanded text") {
    return Snippet::make(UUID::random(), std::move(trigger), std::move(expansion), Date(100));
}

// ---- Dictionary terms ----

TYPED_TEST(StoreBehaviour, TermsAreStoredTrimmedAndStampedAndListedWithAsciiCaseIgnored) {
    auto& store = this->store();
    struct Case {
        std::string given;
        std::optional<std::string> stored; // none: nothing is stored
    };
    const Case cases[] = {{"  Kubernetes\n", "Kubernetes"},
                          {"\t\r\n  ", std::nullopt},
                          {"", std::nullopt},
                          {"grafana", "grafana"},
                          {"Zebra crossing", "Zebra crossing"},
                          {"GRAFANA", "GRAFANA"},
                          {"\u00a0Ärger\u2028", "Ärger"}};
    std::vector<std::string> stored;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const DictionaryTerm given = term(c.given);
        const Date before = Date::now();
        this->wait(store.upsert(given));
        const Date after = Date::now();
        const std::vector<DictionaryTerm> all = this->wait(store.terms());
        const auto found = std::find_if(all.begin(), all.end(),
                                        [&](const DictionaryTerm& t) { return t.id == given.id; });
        ASSERT_EQ(found != all.end(), c.stored.has_value());
        if (!c.stored)
            continue;
        stored.push_back(*c.stored);
        EXPECT_EQ(found->canonical, *c.stored);
        EXPECT_EQ(found->createdAt, given.createdAt);
        EXPECT_GE(found->updatedAt.timeIntervalSinceReferenceDate(),
                  before.timeIntervalSinceReferenceDate());
        EXPECT_LE(found->updatedAt.timeIntervalSinceReferenceDate(),
                  after.timeIntervalSinceReferenceDate());
        if constexpr (TypeParam::real) {
            EXPECT_EQ(this->kind.scalar(
                          "SELECT COUNT(*) FROM dictionary_terms WHERE id = ? AND canonical = ? "
                          "AND updated_at = ?",
                          {SQLiteValue::text(given.id.uuidString()), SQLiteValue::text(*c.stored),
                           SQLiteValue::real(found->updatedAt.timeIntervalSince1970())}),
                      1);
        }
    }
    std::vector<std::string> listed;
    for (const DictionaryTerm& t : this->wait(store.terms()))
        listed.push_back(t.canonical);
    ASSERT_EQ(listed.size(), 5u);
    // The two spellings of one word are both kept, next to each other in either order.
    EXPECT_TRUE((std::vector<std::string>(listed.begin(), listed.begin() + 2) ==
                 std::vector<std::string>{"grafana", "GRAFANA"}) ||
                (std::vector<std::string>(listed.begin(), listed.begin() + 2) ==
                 std::vector<std::string>{"GRAFANA", "grafana"}));
    EXPECT_EQ(std::vector<std::string>(listed.begin() + 2, listed.end()),
              (std::vector<std::string>{"Kubernetes", "Zebra crossing", "Ärger"}));
}

TYPED_TEST(StoreBehaviour, UpsertReplacesTheTermOfItsIdAndDeleteRemovesOnlyThatOne) {
    auto& store = this->store();
    DictionaryTerm first = term("Postgres");
    const DictionaryTerm second = term("Redis");
    this->wait(store.upsert(first));
    this->wait(store.upsert(second));
    first.canonical = "PostgreSQL";
    this->wait(store.upsert(first));
    std::vector<DictionaryTerm> all = this->wait(store.terms());
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].id, first.id);
    EXPECT_EQ(all[0].canonical, "PostgreSQL");

    this->wait(store.deleteTerm(UUID::random())); // not stored: no error, no change
    this->wait(store.deleteTerm(first.id));
    all = this->wait(store.terms());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, second.id);
}

TYPED_TEST(StoreBehaviour, DictionaryRevisionChangesWithEveryChange) {
    auto& store = this->store();
    const std::string empty = this->wait(store.revision());
    DictionaryTerm given = term("Vell", 1);
    this->wait(store.upsert(given));
    const std::string afterInsert = this->wait(store.revision());
    EXPECT_NE(afterInsert, empty);
    EXPECT_EQ(this->wait(store.revision()), afterInsert); // no write, no change
    given.canonical = "Vell One";
    this->wait(store.upsert(given));
    std::vector<DictionaryTerm> listed = this->wait(store.terms());
    std::transform(listed.begin(), listed.end(), listed.begin(), unstamped);
    EXPECT_EQ(listed, std::vector<DictionaryTerm>{unstamped(given)});
    EXPECT_NE(this->wait(store.revision()), afterInsert);
    this->wait(store.deleteTerm(given.id));
    EXPECT_TRUE(this->wait(store.terms()).empty());
}

// ---- Snippets ----

TYPED_TEST(StoreBehaviour, SnippetsAreSavedValidatedTrimmedAndStamped) {
    auto& store = this->store();
    const auto storedRows = [&] { return this->wait(store.snippets()).size(); };
    const Snippet given = snippet("  sign off \n", "\nBest regards,\nAnn\n");
    const Date before = Date::now();
    this->wait(store.saveSnippet(given));
    const std::vector<Snippet> all = this->wait(store.snippets());
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].id, given.id);
    EXPECT_EQ(all[0].trigger, "sign off");
    EXPECT_EQ(all[0].expansion, "Best regards,\nAnn");
    EXPECT_EQ(all[0].createdAt, given.createdAt);
    EXPECT_GE(all[0].updatedAt.timeIntervalSinceReferenceDate(),
              before.timeIntervalSinceReferenceDate());
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.scalar(
                      "SELECT COUNT(*) FROM snippets WHERE trigger = 'sign off' AND updated_at = ?",
                      {SQLiteValue::real(all[0].updatedAt.timeIntervalSince1970())}),
                  1);
    }

    struct Case {
        Snippet snippet;
        SnippetError::Case error;
    };
    const Case refused[] = {
        {snippet(" ?! "), SnippetError::Case::emptyTrigger},
        {snippet(std::string(81, 'a')), SnippetError::Case::triggerTooLong},
        {snippet("greeting", " \n "), SnippetError::Case::emptyExpansion},
        {snippet("greeting", std::string(10001, 'x')), SnippetError::Case::expansionTooLong},
        {snippet("Sign   OFF"), SnippetError::Case::duplicateTrigger},
        {snippet("\tsign off"), SnippetError::Case::duplicateTrigger},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.snippet.trigger);
        try {
            this->wait(store.saveSnippet(c.snippet));
            ADD_FAILURE() << "expected a failure";
        } catch (const SnippetError& error) {
            EXPECT_EQ(error.errorCase(), c.error);
        }
    }
    EXPECT_EQ(storedRows(), 1u);
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.scalar("SELECT COUNT(*) FROM snippets"), 1);
    }
    try {
        this->wait(store.saveSnippet(snippet("SIGN OFF")));
        ADD_FAILURE() << "expected a failure";
    } catch (const SnippetError& error) {
        EXPECT_STREQ(error.what(), "Another snippet already uses this phrase.");
    }

    // Saved again under its own id with the same phrase: replaced, not refused.
    Snippet edited = given;
    edited.expansion = "Cheers";
    this->wait(store.saveSnippet(edited));
    ASSERT_EQ(this->wait(store.snippets()).size(), 1u);
    EXPECT_EQ(this->wait(store.snippets())[0].expansion, "Cheers");
}

TYPED_TEST(StoreBehaviour, SnippetsListByTriggerAndDeleteById) {
    auto& store = this->store();
    const Snippet b = snippet("brb");
    const Snippet a = snippet("Address");
    const Snippet c = snippet("calendar link");
    for (const Snippet& s : {b, c, a})
        this->wait(store.saveSnippet(s));
    std::vector<std::string> triggers;
    for (const Snippet& s : this->wait(store.snippets()))
        triggers.push_back(s.trigger);
    EXPECT_EQ(triggers, (std::vector<std::string>{"Address", "brb", "calendar link"}));

    this->wait(store.deleteSnippet(UUID::random()));
    this->wait(store.deleteSnippet(b.id));
    EXPECT_EQ(this->wait(store.snippets()).size(), 2u);
}

// ---- Commands ----

TYPED_TEST(StoreBehaviour, AuthoredWritesCheckAccessThenIdentityAndRevision) {
    auto& store = this->store();
    const CommandDefinition stored = command("open mail");
    this->wait(store.saveCommand(stored));
    const UUID missing = UUID::random();

    enum class Operation { create, update, remove };
    struct Case {
        const char* name;
        Operation operation;
        bool allowed;
        UUID id;
        UUID expectedRevision;
        std::string code; // empty: succeeds
    };
    const Case cases[] = {
        {"switched off, unknown id", Operation::remove, false, missing, stored.revision,
         "command_access_disabled"},
        {"switched off, update", Operation::update, false, stored.id, stored.revision,
         "command_access_disabled"},
        {"create over a stored id", Operation::create, true, stored.id, {}, "name_conflict"},
        {"update of an unknown id", Operation::update, true, missing, stored.revision,
         "command_not_found"},
        {"delete of an unknown id", Operation::remove, true, missing, stored.revision,
         "command_not_found"},
        {"update with a stale revision", Operation::update, true, stored.id, UUID::random(),
         "revision_conflict"},
        {"delete with a stale revision", Operation::remove, true, stored.id, UUID::random(),
         "revision_conflict"},
    };
    const std::map<std::string, std::string> messages = {
        {"command_access_disabled", "Command management was turned off before the write."},
        {"name_conflict", "This command already exists. Read it before editing."},
        {"command_not_found", "The command no longer exists."},
        {"revision_conflict",
         "The command changed. Read its current definition before editing again."},
    };
    for (const Case& c : cases) {
        int calls = 0;
        auto authorized = [&calls, allowed = c.allowed] {
            ++calls;
            return allowed;
        };
        CommandDefinition candidate = command("open mail");
        candidate.id = c.id;
        try {
            switch (c.operation) {
            case Operation::create:
                this->wait(store.createAuthoredCommand(candidate, authorized));
                break;
            case Operation::update:
                this->wait(store.updateAuthoredCommand(candidate, c.expectedRevision, authorized));
                break;
            case Operation::remove:
                this->wait(store.deleteAuthoredCommand(c.id, c.expectedRevision, authorized));
                break;
            }
            ADD_FAILURE() << c.name << ": succeeded";
        } catch (const CommandAuthoringError& error) {
            EXPECT_EQ(error.code(), c.code) << c.name;
            EXPECT_EQ(error.message(), messages.at(c.code)) << c.name;
        }
        EXPECT_EQ(calls, 1) << c.name;
        EXPECT_EQ(this->wait(store.commands()), (std::vector<CommandDefinition>{stored})) << c.name;
    }

    const auto yes = [] { return true; };
    // A new id with another command's phrase fails with the phrase message.
    EXPECT_EQ(
        commandErrorOf([&] { this->wait(store.createAuthoredCommand(command("Open-Mail"), yes)); }),
        "A script with this trigger phrase already exists.");

    const CommandDefinition created = command("new note");
    this->wait(store.createAuthoredCommand(created, yes));
    CommandDefinition edited = created;
    edited.revision = UUID::random();
    edited.script = "return 2";
    this->wait(store.updateAuthoredCommand(edited, created.revision, yes));
    EXPECT_EQ(this->wait(store.command(created.id)), edited);
    this->wait(store.deleteAuthoredCommand(created.id, edited.revision, yes));
    EXPECT_EQ(this->wait(store.command(created.id)), std::nullopt);
}

TYPED_TEST(StoreBehaviour, AuthoredCommandsCheckRevisionAndAuthorizationAtTheWrite) {
    auto& store = this->store();
    CommandDefinition original = command("greet", "return \"hi\"");
    original.aliases = {"greet now"};
    int asked = 0;
    const auto yes = [&] {
        ++asked;
        return true;
    };
    const auto no = [&] {
        ++asked;
        return false;
    };

    EXPECT_ANY_THROW(this->wait(store.createAuthoredCommand(original, no)));
    EXPECT_TRUE(this->wait(store.commands()).empty());
    this->wait(store.createAuthoredCommand(original, yes));
    EXPECT_ANY_THROW(this->wait(store.createAuthoredCommand(original, yes))); // same id

    CommandDefinition edited = original;
    edited.script = "return \"hello\"";
    edited.revision = UUID::random();
    EXPECT_ANY_THROW(this->wait(store.updateAuthoredCommand(edited, UUID::random(), yes)));
    this->wait(store.updateAuthoredCommand(edited, original.revision, yes));
    EXPECT_EQ(this->wait(store.command(original.id))->script, "return \"hello\"");
    EXPECT_ANY_THROW(this->wait(store.deleteAuthoredCommand(original.id, original.revision, yes)));
    EXPECT_ANY_THROW(this->wait(store.deleteAuthoredCommand(original.id, edited.revision, no)));
    this->wait(store.deleteAuthoredCommand(original.id, edited.revision, yes));
    EXPECT_TRUE(this->wait(store.commands()).empty());
    // Asked once by every authored write, refused ones included, before anything else.
    EXPECT_EQ(asked, 8);
}

// ---- Notes and calendar events ----

TYPED_TEST(StoreBehaviour, ACalendarEventNeverGetsTwoNotes) {
    auto& store = this->store();
    CalendarEventSnapshot event;
    event.accountID = "ann@example.com";
    event.calendarID = "primary";
    event.eventID = "weekly-sync";
    event.title = "Weekly sync";

    NoteDocument fromPrompt = makeNote(1, "From the prompt", Date(10));
    fromPrompt.calendarEvent = event;
    NoteDocument fromList = makeNote(2, "From the list", Date(20));
    fromList.calendarEvent = event;
    const NoteDocument plain = makeNote(3, "No event", Date(30));

    EXPECT_EQ(this->wait(store.noteOrCreate(fromPrompt)), fromPrompt);
    EXPECT_EQ(this->wait(store.noteOrCreate(fromList)), fromPrompt); // the stored one wins
    EXPECT_EQ(this->wait(store.noteOrCreate(plain)), plain);
    EXPECT_EQ(this->wait(store.notes()).size(), 2u);
    EXPECT_EQ(this->wait(store.noteWithCalendarEventKey(event.eventKey()))->id, fromPrompt.id);
    EXPECT_FALSE(this->wait(store.noteWithCalendarEventKey("google|other")));
}

TYPED_TEST(StoreBehaviour, NoteOrCreateKeepsOneNotePerCalendarEvent) {
    auto& store = this->store();
    NoteDocument first = makeNote(1, "Planning", Date(700000100));
    first.calendarEvent = calendarEvent("evt-1");
    NoteDocument second = makeNote(2, "Planning (again)", Date(700000200));
    second.calendarEvent = calendarEvent("evt-1");

    EXPECT_EQ(this->wait(store.noteOrCreate(first)), first);
    std::int64_t before = 0;
    if constexpr (TypeParam::real)
        before = this->kind.generation();
    EXPECT_EQ(this->wait(store.noteOrCreate(second)), first);
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.generation(), before);
    }
    EXPECT_EQ(this->wait(store.note(second.id)), std::nullopt);

    // Without an event it is a plain write; with one, a stored id under no key is refused.
    NoteDocument plain = makeNote(3, "Voice memo", Date(700000300));
    EXPECT_EQ(this->wait(store.noteOrCreate(plain)), plain);
    std::ptrdiff_t revisionsBefore = 0;
    if constexpr (TypeParam::real)
        revisionsBefore = this->kind.revisionCount(plain.id);
    plain.calendarEvent = calendarEvent("evt-3");
    EXPECT_THROW(this->wait(store.noteOrCreate(plain)), LocalStorageFailure);
    EXPECT_EQ(this->wait(store.noteWithCalendarEventKey(plain.calendarEvent->eventKey())),
              std::nullopt);
    if constexpr (TypeParam::real) {
        // The revision it staged is gone again.
        EXPECT_EQ(this->kind.revisionCount(plain.id), revisionsBefore);
    }
}

TYPED_TEST(StoreBehaviour, AWriteNeverTakesTheCalendarEventOfAnotherNote) {
    auto& store = this->store();
    NoteDocument holder = makeNote(1, "Standup notes", Date(700000100));
    holder.calendarEvent = calendarEvent("evt-1");
    this->wait(store.upsert(holder));
    fs::path holderFolder;
    std::int64_t before = 0;
    if constexpr (TypeParam::real) {
        holderFolder = this->kind.folderOf(holder.id);
        before = this->kind.generation();
    }

    NoteDocument intruder = makeNote(2, "Standup again", Date(700000200));
    intruder.calendarEvent = calendarEvent("evt-1");
    try {
        this->wait(store.upsert(intruder));
        ADD_FAILURE() << "the write went through";
    } catch (const VellError& error) {
        EXPECT_EQ(error.errorCase(), VellError::Case::storageFailure);
        EXPECT_EQ(error.detail(), "Another note already belongs to this calendar event.");
    }
    EXPECT_EQ(this->wait(store.notes()), std::vector<NoteDocument>{holder});
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.generation(), before);
        EXPECT_EQ(this->kind.scalar("SELECT COUNT(*) FROM notes_fts"), 1);
        EXPECT_TRUE(fs::exists(holderFolder / "document.json"));
        EXPECT_FALSE(fs::exists(this->kind.folder / "Vell One/Notetaker" /
                                NoteFiles::folderName("Standup again", intruder.id)));
    }

    // The note may keep writing its own event, and the other note may be stored without it.
    holder.title = "Standup notes, edited";
    this->wait(store.upsert(holder));
    intruder.calendarEvent.reset();
    this->wait(store.upsert(intruder));
    EXPECT_EQ(this->wait(store.noteWithCalendarEventKey(holder.calendarEvent->eventKey())), holder);
    const std::vector<NoteDocument> listed = this->wait(store.notes());
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].id, intruder.id); // newest first
}

TYPED_TEST(StoreBehaviour, HistoryListsNewestFirstAndDeletesById) {
    auto& store = this->store();
    const auto record = [](double createdAt, std::string text) {
        DictationRecord r;
        r.id = UUID::random();
        r.createdAt = Date(createdAt);
        r.finalTranscript = std::move(text);
        r.modelID = "model";
        return r;
    };
    const DictationRecord older = record(100, "older words");
    const DictationRecord newer = record(200, "newer words");
    this->wait(store.append(older));
    this->wait(store.append(newer));
    std::vector<UUID> listed;
    for (const DictationRecord& r : this->wait(store.records()))
        listed.push_back(r.id);
    EXPECT_EQ(listed, (std::vector<UUID>{newer.id, older.id}));
    EXPECT_EQ(this->wait(store.record(older.id)), older);
    this->wait(store.deleteRecord(newer.id));
    this->wait(store.deleteRecord(UUID::random())); // not stored: no error
    EXPECT_EQ(this->wait(store.records()), std::vector<DictationRecord>{older});
    EXPECT_EQ(this->wait(store.record(newer.id)), std::nullopt);
}

TYPED_TEST(StoreBehaviour, LookupsFindTheNoteByIdCaptureAndCalendarEventAndListNewestFirst) {
    auto& store = this->store();
    NoteDocument older = makeNote(1, "Older", Date(700000100));
    older.meetingCaptureID = noteID(71);
    NoteDocument newer = makeNote(2, "Newer", Date(700000900));
    newer.calendarEvent = calendarEvent("evt-2");
    this->wait(store.upsert(older));
    this->wait(store.upsert(newer));

    EXPECT_EQ(this->wait(store.notes()), (std::vector<NoteDocument>{newer, older}));
    struct Case {
        const char* name;
        std::optional<NoteDocument> found;
        std::optional<NoteDocument> expected;
    };
    const Case cases[] = {
        {"by id", this->wait(store.note(older.id)), older},
        {"unknown id", this->wait(store.note(noteID(3))), std::nullopt},
        {"by capture", this->wait(store.noteWithMeetingCaptureID(noteID(71))), older},
        {"unknown capture", this->wait(store.noteWithMeetingCaptureID(noteID(72))), std::nullopt},
        {"by event key",
         this->wait(store.noteWithCalendarEventKey(newer.calendarEvent->eventKey())), newer},
        {"unknown event key", this->wait(store.noteWithCalendarEventKey("google:x:y:z")),
         std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.found, c.expected) << c.name;
    }
    EXPECT_EQ(this->wait(store.directory(noteID(3))), std::nullopt);
}

TYPED_TEST(StoreBehaviour, UpdateContentsChangesTheEditedFieldsInPlace) {
    auto& store = this->store();
    namespace fixture = storage::testing;
    NoteDocument voice = fixture::makeNote(1, "Voice", Date(700000100), "spoken text");
    voice.noteMoments = {NoteMoment{}};
    voice.replaceUserNotes("typed notes", Bytes{'{', '}'});
    NoteDocument meeting = fixture::makeNote(2, "Meeting", Date(700000100), "", NoteKind::meeting);
    MeetingTranscript document = meeting_test::document();
    document.accept(meeting_test::segment(
        {.id = 1, .tokens = meeting_test::words({"hello", "team"}, {0, 0.5})}));
    meeting.meetingTranscript = document;
    meeting.transcript = document.plainText();
    this->wait(store.upsert(voice));
    this->wait(store.upsert(meeting));

    struct Case {
        const char* name;
        ArtifactID id;
        std::optional<std::vector<NoteMoment>> moments;
        std::string expectedTranscript;
        std::size_t expectedMoments;
    };
    const Case cases[] = {
        {"plain note takes the argument, keeps moments", voice.id, std::nullopt, "new transcript",
         1},
        {"moments given replace them", voice.id, std::vector<NoteMoment>{}, "new transcript", 0},
        {"meeting note keeps its document's text", meeting.id, std::nullopt, document.plainText(),
         0},
    };
    for (const Case& c : cases) {
        const auto changed =
            this->wait(store.updateContents(c.id, "Renamed", "rewritten", std::nullopt, c.moments,
                                            "new transcript", Date(700000050)));
        ASSERT_TRUE(changed) << c.name;
        EXPECT_EQ(changed, this->wait(store.note(c.id))) << c.name;
        EXPECT_EQ(changed->title, "Renamed") << c.name;
        EXPECT_EQ(changed->userNotes(), "rewritten") << c.name;
        EXPECT_EQ(changed->userNotesRTF(), std::nullopt) << c.name;
        EXPECT_EQ(changed->transcript, c.expectedTranscript) << c.name;
        EXPECT_EQ(changed->noteMoments.size(), c.expectedMoments) << c.name;
        EXPECT_EQ(changed->updatedAt, Date(700000050)) << c.name; // the argument, even if older
        if constexpr (TypeParam::real) {
            EXPECT_EQ(this->kind.texts("SELECT title || '|' || user_notes || '|' || transcript "
                                       "FROM notes_fts WHERE id = ?",
                                       {SQLiteValue::text(c.id.rawValue.description())}),
                      std::vector<std::string>{"Renamed|rewritten|" + c.expectedTranscript})
                << c.name;
        }
    }
    EXPECT_EQ(this->wait(store.updateContents(noteID(9), "t", "n", std::nullopt, "x", Date(1))),
              std::nullopt);
}

// ---- Meeting captures ----

std::vector<std::string> captureIDs(const std::vector<MeetingCaptureArtifact>& captures) {
    std::vector<std::string> result;
    for (const auto& capture : captures)
        result.push_back(capture.id.rawValue.description());
    return result;
}

TYPED_TEST(StoreBehaviour, CapturesAreListedNewestStartFirstAndLookedUpInChunks) {
    auto& store = this->store();
    using storage::testing::makeCapture;
    const auto early = makeCapture(1, Date(700000000), "/r/1.m4a", std::nullopt);
    const auto late = makeCapture(2, Date(700009000), "/r/2.m4a", std::nullopt);
    const auto middle = makeCapture(3, Date(700005000), std::nullopt, "/r/3.m4a");
    for (const auto& capture : {early, late, middle})
        this->wait(store.append(capture));
    const std::vector<std::string> expected = captureIDs({late, middle, early});
    EXPECT_EQ(captureIDs(this->wait(store.captures())), expected);

    std::unordered_set<ArtifactID> many{early.id, late.id, middle.id};
    for (int i = 0; i < 1198; ++i)
        many.insert(ArtifactID{UUID::random()});
    ASSERT_EQ(many.size(), 1201u);
    struct Case {
        const char* name;
        std::unordered_set<ArtifactID> ids;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"none", {}, {}},
        {"unknown only", {ArtifactID{UUID::random()}}, {}},
        {"two of three", {early.id, late.id}, captureIDs({late, early})},
        {"over several statements", many, expected},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(captureIDs(this->wait(store.captures(c.ids))), c.expected) << c.name;
        EXPECT_EQ(captureIDs(this->wait(store.MeetingStoring::captures(c.ids))), c.expected)
            << c.name;
    }
}

// ---- The calendar cache ----

TYPED_TEST(StoreBehaviour, CalendarReplacementsSwapTheWholeSetAndClearingEmptiesIt) {
    auto& store = this->store();
    EXPECT_EQ(this->wait(store.calendarEventCache()), CalendarEventCache{});

    const auto late = cachedEvent("other@example.com", "late", 800'000'000);
    const auto early = cachedEvent("me@example.com", "early", 700'000'000);
    const auto middle = cachedEvent("me@example.com", "middle", 750'000'000);
    struct Case {
        const char* name;
        std::vector<CalendarEventSnapshot> given;
        std::vector<CalendarEventSnapshot> expected; // ascending by start
    };
    const Case cases[] = {
        {"no events", {}, {}},
        {"given out of order", {late, early, middle}, {early, middle, late}},
        {"a smaller set replaces a larger one", {middle}, {middle}},
    };
    const Date syncedAt(790'000'000.125);
    for (const Case& c : cases) {
        this->wait(store.replaceCalendarEvents(c.given, "me@example.com", syncedAt));
        const CalendarEventCache cache = this->wait(store.calendarEventCache());
        EXPECT_EQ(cache.accountID, "me@example.com") << c.name;
        ASSERT_TRUE(cache.syncedAt.has_value()) << c.name;
        EXPECT_EQ(cache.syncedAt->timeIntervalSinceReferenceDate(), 790'000'000.125) << c.name;
        EXPECT_EQ(cache.events, c.expected) << c.name;
    }

    this->wait(store.replaceCalendarEvents({late, early}, "me@example.com", syncedAt));
    if constexpr (TypeParam::real) {
        // Each event row keeps the event's own account; the sync row keeps the argument.
        EXPECT_EQ(
            this->kind.scalar("SELECT COUNT(*) FROM calendar_events WHERE account_id = "
                              "'other@example.com' AND provider = 'google' AND event_key = '" +
                              late.eventKey() + "'"),
            1);
        EXPECT_EQ(this->kind.scalar("SELECT COUNT(*) FROM calendar_sync_state WHERE account_id = "
                                    "'me@example.com'"),
                  1);
    }

    this->wait(store.clearCalendarEvents());
    EXPECT_EQ(this->wait(store.calendarEventCache()), CalendarEventCache{});
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.scalar("SELECT COUNT(*) FROM calendar_events"), 0);
        // Event rows without a sync row (only an outside edit leaves them) are no cache.
        this->wait(store.replaceCalendarEvents({early}, "me@example.com", syncedAt));
        this->kind.execute("DELETE FROM calendar_sync_state");
        EXPECT_EQ(this->wait(store.calendarEventCache()), CalendarEventCache{});
    }
}

// ---- Command runs and the launcher ----

LauncherHistoryEntry launcherEntry(double unixSeconds, std::string transcript = "open mail") {
    LauncherHistoryEntry e;
    e.id = UUID::random();
    e.createdAt = Date::fromUnixTime(unixSeconds);
    e.transcript = std::move(transcript);
    e.status = LauncherHistoryEntry::Status::succeeded;
    e.detail = "ok";
    return e;
}

CommandRun commandRun(Date createdAt, std::string detail = "done",
                      std::optional<UUID> id = std::nullopt) {
    CommandInvocation invocation;
    invocation.id = id.value_or(UUID::random());
    invocation.command = command("open mail");
    invocation.transcript = "open mail";
    invocation.createdAt = createdAt;
    return CommandRun(std::move(invocation), CommandRun::Status::succeeded, std::move(detail));
}

TYPED_TEST(StoreBehaviour, RunsAreOneRowPerInvocationNewestFirst) {
    auto& store = this->store();
    const UUID id = UUID::random();
    const CommandRun older = commandRun(Date::fromUnixTime(1'700'000'000.9999), "running", id);
    const CommandRun newer = commandRun(Date::fromUnixTime(1'700'000'100.5));
    this->wait(store.saveCommandRun(older));
    this->wait(store.saveCommandRun(newer));
    CommandRun finished = older;
    finished.detail = "finished";
    this->wait(store.saveCommandRun(finished));

    EXPECT_EQ(this->wait(store.commandRuns()), (std::vector<CommandRun>{newer, finished}));
    if constexpr (TypeParam::real) {
        // Whole milliseconds, truncated toward zero.
        EXPECT_EQ(this->kind.scalar("SELECT created_at FROM command_runs WHERE id = '" +
                                    id.uuidString() + "'"),
                  1'700'000'000'999);
    }

    // A time no millisecond count holds is refused, and nothing is stored.
    EXPECT_THROW(this->wait(store.saveCommandRun(commandRun(Date(1e300)))), VellError);
    EXPECT_EQ(this->wait(store.commandRuns()).size(), 2u);

    this->wait(store.deleteCommandRuns());
    EXPECT_TRUE(this->wait(store.commandRuns()).empty());
}

TYPED_TEST(StoreBehaviour, LauncherSettingsAreOneRowReplacedWhole) {
    auto& store = this->store();
    EXPECT_EQ(this->wait(store.launcherSettings()), std::nullopt);
    LauncherSettings settings;
    settings.folders = {URL::fileURL("/home/me/Documents", true)};
    this->wait(store.saveLauncherSettings(settings));
    EXPECT_EQ(this->wait(store.launcherSettings()), settings);

    LauncherSettings changed;
    changed.recordUse("app:mail", Date(100));
    this->wait(store.saveLauncherSettings(changed));
    EXPECT_EQ(this->wait(store.launcherSettings()), changed);
    if constexpr (TypeParam::real) {
        EXPECT_EQ(this->kind.scalar("SELECT COUNT(*) FROM launcher_settings"), 1);
        // An unreadable row fails the read instead of reading as no settings.
        this->kind.execute("UPDATE launcher_settings SET payload = x'7b7d'");
        EXPECT_THROW(this->wait(store.launcherSettings()), DecodingError);
    }
}

TYPED_TEST(StoreBehaviour, LauncherHistoryIsOneRowPerEntryNewestFirst) {
    auto& store = this->store();
    this->wait(store.deleteLauncherHistory()); // an empty history is no error
    const LauncherHistoryEntry middle = launcherEntry(1'700'000'050);
    const LauncherHistoryEntry newest = launcherEntry(1'700'000'090);
    const LauncherHistoryEntry oldest = launcherEntry(1'700'000'010, "first");
    for (const auto& e : {middle, newest, oldest})
        this->wait(store.saveLauncherHistory(e));
    LauncherHistoryEntry resaved = oldest;
    resaved.status = LauncherHistoryEntry::Status::failed;
    resaved.detail = "no such app";
    this->wait(store.saveLauncherHistory(resaved));
    EXPECT_EQ(this->wait(store.launcherHistory()),
              (std::vector<LauncherHistoryEntry>{newest, middle, resaved}));

    // Clearing the history leaves the command runs.
    this->wait(store.saveCommandRun(commandRun(Date::fromUnixTime(1'700'000'000))));
    this->wait(store.deleteLauncherHistory());
    EXPECT_TRUE(this->wait(store.launcherHistory()).empty());
    EXPECT_EQ(this->wait(store.commandRuns()).size(), 1u);

    // A time no millisecond count holds is refused; nothing is stored.
    EXPECT_ANY_THROW(this->wait(store.saveLauncherHistory(launcherEntry(-1e300))));
    EXPECT_TRUE(this->wait(store.launcherHistory()).empty());
}

} // namespace
} // namespace vell::storage

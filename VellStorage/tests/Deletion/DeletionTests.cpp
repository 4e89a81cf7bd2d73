#include "VellStorage/tests/Notes/NoteStoreFixture.hpp"

#include "VellCore/MeetingCapture/MeetingMicrophoneProcessing.hpp"

#include <functional>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using namespace testing;

URL url(const char* text) {
    return *URL::parse(text);
}

class DeletionTest : public NoteStoreTest {
protected:
    // Row counts of every table a deletion touches, in one text for easy comparison.
    std::string tableCounts() {
        std::string result;
        for (const char* table :
             {"notes", "notes_fts", "meeting_live_documents", "meeting_live_sources",
              "meeting_captures", "meeting_analyses", "note_file_deletions"}) {
            result += std::string(table) + "=" +
                      std::to_string(scalar(std::string("SELECT COUNT(*) FROM ") + table)) + " ";
        }
        return result;
    }
    void startLiveTranscript(const ArtifactID& id) {
        MeetingTranscript header = meeting_test::document();
        header.revision = 1;
        wait(store->updateLiveMeetingTranscript(
            id, header,
            meeting_test::segment({.id = 1,
                                   .tokens = meeting_test::words({"live", "words"}, {0, 1}),
                                   .recognition = meeting_test::revision(1, 1)}),
            Date(700000150)));
    }
};

// Reaches the remembered history total.
class CountingStore : public SQLiteStore {
public:
    using SQLiteStore::SQLiteStore;
    std::optional<std::int64_t>& historyCount() { return cachedHistoryCount; }
};

TEST_F(DeletionTest, DeletingAnIdRemovesWhateverIsStoredUnderIt) {
    const auto capture = makeCapture(1, Date(700000000), "/r/sys.m4a", std::nullopt);
    const auto otherCapture = makeCapture(2, Date(700000000), "/r/other.m4a", std::nullopt);
    NoteDocument note = makeNote(1, "Meeting", Date(700000100), "", NoteKind::meeting);
    note.meetingCaptureID = capture.id;
    struct Case {
        const char* name;
        std::function<Task<void>(SQLiteStore&)> remove;
        std::string remaining;
    };
    const Case cases[] = {
        {"a note", [&](SQLiteStore& s) { return s.deleteNote(note.id); },
         "notes=0 notes_fts=0 meeting_live_documents=0 meeting_live_sources=0 "
         "meeting_captures=2 meeting_analyses=3 note_file_deletions=0 "},
        {"a capture", [&](SQLiteStore& s) { return s.deleteCapture(capture.id); },
         "notes=1 notes_fts=1 meeting_live_documents=1 meeting_live_sources=1 "
         "meeting_captures=1 meeting_analyses=1 note_file_deletions=0 "},
        {"an analysis",
         [&](SQLiteStore& s) { return s.deleteAnalysis(makeAnalysis(1, capture.id, Date()).id); },
         "notes=1 notes_fts=1 meeting_live_documents=1 meeting_live_sources=1 "
         "meeting_captures=2 meeting_analyses=2 note_file_deletions=0 "},
        {"an unknown id", [&](SQLiteStore& s) { return s.deleteContent(noteID(42)); },
         "notes=1 notes_fts=1 meeting_live_documents=1 meeting_live_sources=1 "
         "meeting_captures=2 meeting_analyses=3 note_file_deletions=0 "},
    };
    for (const Case& c : cases) {
        store.reset();
        fs::remove_all(folder / "Vell One");
        store = open();
        wait(store->upsert(note));
        startLiveTranscript(note.id);
        wait(store->append(capture));
        wait(store->append(otherCapture));
        wait(store->append(makeAnalysis(1, capture.id, Date(700000100))));
        wait(store->append(makeAnalysis(2, capture.id, Date(700000200))));
        wait(store->append(makeAnalysis(3, otherCapture.id, Date(700000300))));
        const fs::path noteFolder = folderOf(note.id);
        ASSERT_TRUE(fs::exists(noteFolder));

        wait(c.remove(*store));
        EXPECT_EQ(tableCounts(), c.remaining) << c.name;
        EXPECT_EQ(fs::exists(noteFolder), c.remaining.starts_with("notes=1")) << c.name;
    }
}

TEST_F(DeletionTest, DeletingANoteWithItsMetadataRemovesOnlyTheNamedCapture) {
    const auto linked = makeCapture(1, Date(700000000), "/r/1.m4a", std::nullopt);
    const auto named = makeCapture(2, Date(700000000), "/r/2.m4a", std::nullopt);
    NoteDocument note = makeNote(1, "Meeting", Date(700000100));
    note.meetingCaptureID = linked.id;
    struct Case {
        const char* name;
        std::optional<ArtifactID> capture;
        std::string remaining;
    };
    const Case cases[] = {
        {"without a capture", std::nullopt,
         "notes=0 notes_fts=0 meeting_live_documents=0 meeting_live_sources=0 "
         "meeting_captures=2 meeting_analyses=2 note_file_deletions=0 "},
        {"with another capture than the linked one", named.id,
         "notes=0 notes_fts=0 meeting_live_documents=0 meeting_live_sources=0 "
         "meeting_captures=1 meeting_analyses=1 note_file_deletions=0 "},
    };
    for (const Case& c : cases) {
        store.reset();
        fs::remove_all(folder / "Vell One");
        store = open();
        wait(store->upsert(note));
        wait(store->append(linked));
        wait(store->append(named));
        wait(store->append(makeAnalysis(1, linked.id, Date(700000100))));
        wait(store->append(makeAnalysis(2, named.id, Date(700000200))));
        const fs::path noteFolder = folderOf(note.id);
        wait(store->deleteNoteAndLinkedMetadata(note.id, c.capture));
        EXPECT_EQ(tableCounts(), c.remaining) << c.name;
        EXPECT_FALSE(fs::exists(noteFolder)) << c.name;
        if (c.capture) {
            EXPECT_EQ(wait(store->captures()), std::vector<MeetingCaptureArtifact>{linked});
        }
    }
}

TEST_F(DeletionTest, DeletingADictationKeepsTheRememberedHistoryTotalTrue) {
    store.reset();
    CountingStore counting(file, std::nullopt, std::nullopt, 300,
                           SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    const UUID stored = *UUID::parse("0A1B2C3D-0000-4000-8000-000000000001");
    blockingWait(counting.perform([&](SQLiteDatabase& db) {
        db.execute("INSERT INTO dictation_history (id, session_id, created_at, audio_url, payload) "
                   "VALUES (?, 's', 0, '', x'7b7d')",
                   {SQLiteValue::text(stored.uuidString())});
        db.execute("INSERT INTO dictation_history_fts (id, transcript) VALUES (?, 'hello')",
                   {SQLiteValue::text(stored.uuidString())});
    }));
    auto rows = [&] {
        return blockingWait(counting.perform([](SQLiteDatabase& db) {
            return db.scalarInt("SELECT COUNT(*) FROM dictation_history") +
                   db.scalarInt("SELECT COUNT(*) FROM dictation_history_fts");
        }));
    };

    counting.historyCount() = 1;
    blockingWait(
        counting.deleteDictationAndMetadata(*UUID::parse("0A1B2C3D-0000-4000-8000-0000000000FF")));
    EXPECT_EQ(counting.historyCount(), 1); // nothing deleted: the total still holds
    EXPECT_EQ(rows(), 2);

    blockingWait(counting.deleteDictationAndMetadata(stored));
    EXPECT_EQ(counting.historyCount(), std::nullopt);
    EXPECT_EQ(rows(), 0);
}

TEST_F(DeletionTest, ReplacingMeetingAudioChecksTheStoredCaptureFirst) {
    const auto expected = makeCapture(1, Date(700000000), "/r/system.caf", "/r/mic.caf");
    MeetingCaptureArtifact replacement = expected;
    replacement.systemAudio->fileURL = URL::fileURL("/r/system.m4a");

    NoteDocument usesPrimary = makeNote(1, "Uses primary", Date(700000100));
    usesPrimary.meetingCaptureID = expected.id;
    usesPrimary.audioFileURL = URL::fileURL("/r/system.caf");
    NoteDocument usesOther = makeNote(2, "Uses other", Date(700000100));
    usesOther.meetingCaptureID = expected.id;
    usesOther.audioFileURL = URL::fileURL("/r/mic.caf");

    MeetingCaptureArtifact laterEnd = expected;
    laterEnd.endedAt = laterEnd.endedAt + 1;
    MeetingCaptureArtifact withIssue = expected;
    withIssue.issues = std::vector<MeetingCaptureIssue>{MeetingCaptureIssue::droppedAudio};
    MeetingCaptureArtifact unknown = makeCapture(9, Date(700000000), "/r/system.caf", std::nullopt);
    struct Case {
        const char* name;
        MeetingCaptureArtifact seen;
        bool replaced;
    };
    const Case cases[] = {
        {"unchanged", expected, true},
        {"end time changed since", laterEnd, false},
        {"issue added since", withIssue, false},
        {"no such capture", unknown, false},
    };
    for (const Case& c : cases) {
        store.reset();
        fs::remove_all(folder / "Vell One");
        store = open();
        wait(store->append(expected));
        wait(store->upsert(usesPrimary));
        wait(store->upsert(usesOther));
        const std::int64_t before = generation();
        MeetingCaptureArtifact swap = replacement;
        swap.id = c.seen.id;
        EXPECT_EQ(wait(store->replaceMeetingAudio(c.seen, swap)), c.replaced) << c.name;
        EXPECT_EQ(wait(store->captures())[0], c.replaced ? replacement : expected) << c.name;
        const auto primary = *wait(store->note(usesPrimary.id));
        EXPECT_EQ(primary.audioFileURL,
                  c.replaced ? URL::fileURL("/r/system.m4a") : URL::fileURL("/r/system.caf"))
            << c.name;
        EXPECT_EQ(primary.updatedAt, usesPrimary.updatedAt) << c.name;
        EXPECT_EQ(wait(store->note(usesOther.id)), usesOther) << c.name;
        if (!c.replaced) {
            EXPECT_EQ(generation(), before) << c.name;
        }
    }
}

TEST_F(DeletionTest, ReplacingNoteAudioChecksTheNoteItStillUses) {
    const auto capture = makeCapture(1, Date(700000000), "/r/sys.caf", std::nullopt);
    NoteDocument stored = makeNote(1, "Voice", Date(700000500));
    stored.audioFileURL = url("file:///r/voice.caf");
    stored.meetingCaptureID = capture.id;
    NoteDocument older = stored;
    older.updatedAt = Date(700000400);
    older.title = "Older copy";
    NoteDocument newer = stored;
    newer.updatedAt = Date(700000600);
    newer.title = "Newer copy";
    newer.audioFileURL = url("file:///r/elsewhere.caf");
    const std::optional<URL> m4a = url("file:///r/voice.m4a");
    struct Case {
        const char* name;
        bool seed;
        NoteDocument candidate;
        URL expectedAudio;
        std::optional<URL> replacement;
        std::optional<ArtifactID> deletingCapture;
        std::optional<std::string> writtenTitle; // none: nothing written
        bool captureRemains;
    };
    const Case cases[] = {
        {"same audio", true, older, url("file:///r/voice.caf"), m4a, std::nullopt, "Voice", true},
        {"same audio through . and ..", true, older, url("file:///r/x/.././voice.caf"), m4a,
         std::nullopt, "Voice", true},
        {"stored note newer and on other audio", true, older, url("file:///r/other.caf"), m4a,
         std::nullopt, std::nullopt, true},
        {"candidate newer: written without comparing audio", true, newer,
         url("file:///r/other.caf"), m4a, std::nullopt, "Newer copy", true},
        {"no stored note: the candidate is written", false, older, url("file:///r/other.caf"), m4a,
         std::nullopt, "Older copy", true},
        {"absent replacement removes the audio", true, older, url("file:///r/voice.caf"),
         std::nullopt, std::nullopt, "Voice", true},
        {"dropping the linked capture", true, older, url("file:///r/voice.caf"), m4a, capture.id,
         "Voice", false},
        {"dropping a capture the note is not linked to", true, older, url("file:///r/voice.caf"),
         m4a, noteID(555), std::nullopt, true},
    };
    for (const Case& c : cases) {
        store.reset();
        fs::remove_all(folder / "Vell One");
        store = open();
        if (c.seed)
            wait(store->upsert(stored));
        wait(store->append(capture));
        wait(store->append(makeAnalysis(1, capture.id, Date(700000100))));
        const auto before = wait(store->notes());

        const auto result = wait(store->replaceNoteAudio(c.candidate, c.expectedAudio,
                                                         c.replacement, c.deletingCapture));
        if (!c.writtenTitle) {
            EXPECT_EQ(result, std::nullopt) << c.name;
            EXPECT_EQ(wait(store->notes()), before) << c.name;
        } else {
            ASSERT_TRUE(result) << c.name;
            EXPECT_EQ(result->title, *c.writtenTitle) << c.name;
            EXPECT_EQ(result->audioFileURL, c.replacement) << c.name;
            EXPECT_EQ(result->meetingCaptureID, capture.id) << c.name;
            EXPECT_EQ(result->updatedAt, c.candidate.title == *c.writtenTitle
                                             ? c.candidate.updatedAt
                                             : stored.updatedAt)
                << c.name;
            EXPECT_EQ(wait(store->note(stored.id)), result) << c.name;
        }
        EXPECT_EQ(wait(store->captures()).size(), c.captureRemains ? 1u : 0u) << c.name;
        EXPECT_EQ(wait(store->analysisRecords()).size(), 1u) << c.name;
    }
}

TEST_F(DeletionTest, ANewerCandidateKeepsTheStoredSummaryAndLiveTranscript) {
    NoteDocument stored = makeNote(1, "Meeting", Date(700000100), "", NoteKind::meeting);
    stored.audioFileURL = url("file:///r/meeting.caf");
    wait(store->upsert(stored));
    // Read by maintenance before the summary and the live transcript were written.
    NoteDocument candidate = stored;
    candidate.updatedAt = Date(700000900);
    (void)wait(store->updateSummary(stored.id, makeSummary("Agreed on the launch"), std::nullopt));
    startLiveTranscript(stored.id);
    const NoteDocument before = *wait(store->note(stored.id));

    const auto written = wait(store->replaceNoteAudio(candidate, url("file:///r/meeting.caf"),
                                                      url("file:///r/meeting.m4a"), std::nullopt));
    ASSERT_TRUE(written);
    EXPECT_EQ(written->summary, makeSummary("Agreed on the launch"));
    EXPECT_EQ(written->meetingTranscript, before.meetingTranscript);
    EXPECT_EQ(written->transcript, before.transcript);
    EXPECT_EQ(liveSourceRows(stored.id), 1);
    EXPECT_EQ(wait(store->note(stored.id)), written);
    EXPECT_EQ(texts("SELECT summary FROM notes_fts"),
              std::vector<std::string>{"Agreed on the launch"});
}

} // namespace
} // namespace vell::storage

#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"
#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"
#include "VellStorage/tests/Database/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vell::storage {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

std::string text(const Bytes& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

NoteDocument makeNote(const std::string& title, const std::string& notes = "first draft") {
    return NoteDocument(ArtifactID{UUID::random()}, NoteKind::voiceNote, title, notes, std::nullopt,
                        "spoken words", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, Date(700000000), Date(700000100));
}

// A folder in which nothing can be added, renamed or removed while the guard lives: read-only
// modes for a normal user, the immutable flag for root (whom modes do not bind).
class Unchangeable {
public:
    explicit Unchangeable(fs::path folder) : folder_(std::move(folder)) {
        if (::geteuid() != 0) {
            active_ = ::chmod(folder_.c_str(), 0500) == 0;
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            active_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        if (fd >= 0)
            ::close(fd);
    }
    ~Unchangeable() {
        if (!active_)
            return;
        if (::geteuid() != 0) {
            ::chmod(folder_.c_str(), 0700);
            return;
        }
        const int fd = ::open(folder_.c_str(), O_RDONLY | O_DIRECTORY);
        int flags = 0;
        if (fd >= 0 && ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        if (fd >= 0)
            ::close(fd);
    }
    Unchangeable(const Unchangeable&) = delete;
    Unchangeable& operator=(const Unchangeable&) = delete;
    bool active() const { return active_; }

private:
    fs::path folder_;
    bool active_ = false;
};

class NoteStagingTest : public ::testing::Test {
protected:
    void SetUp() override {
        db = std::make_unique<SQLiteDatabase>(folder / "vell.sqlite",
                                              [this](std::string kind, std::string detail) {
                                                  events.emplace_back(kind + ": " + detail);
                                              });
        migrateSchema(*db);
    }

    // Stages the note and writes its row, as the note store does.
    Bytes writeRow(const NoteDocument& note, bool settle = false) {
        Bytes payload = db->prepareNote(note, std::nullopt, settle);
        db->execute("INSERT INTO notes (id, kind, title, transcript, created_at, updated_at, "
                    "payload) VALUES (?, 'voiceNote', ?, ?, 0, 0, ?) ON CONFLICT(id) DO UPDATE "
                    "SET title = excluded.title, payload = excluded.payload",
                    {SQLiteValue::text(note.id.rawValue.description()),
                     SQLiteValue::text(note.title), SQLiteValue::text(note.transcript),
                     SQLiteValue::blob(payload)});
        return payload;
    }
    Bytes storedPayload(const NoteDocument& note) {
        return db
            ->queryBlobs("SELECT payload FROM notes WHERE id = ?",
                         {SQLiteValue::text(note.id.rawValue.description())})
            .at(0);
    }
    fs::path noteFolder(const Bytes& payload) { return *db->noteFiles().directory(text(payload)); }
    // The revision ".current" points at, or "" without one.
    std::string currentRevision(const fs::path& noteFolder) {
        std::error_code error;
        return fs::read_symlink(noteFolder / ".current", error).filename().string();
    }
    std::string revisionOf(const Bytes& payload) {
        const auto reference = NoteFileReference::fromPayload(text(payload));
        return fs::path(reference.value().noteFile).parent_path().filename().string();
    }
    std::int64_t count(const std::string& sql) { return db->scalarInt(sql); }

    TemporaryFolder folder;
    std::vector<std::string> events;
    std::unique_ptr<SQLiteDatabase> db;
};

TEST_F(NoteStagingTest, OnlyTheRevisionTheCommittedRowReferencesIsPublished) {
    NoteDocument note = makeNote("Plans");
    Bytes first, second;
    db->transaction([&] {
        first = writeRow(note);
        // Readable at once, though synced only at the commit: the transaction may read it back.
        EXPECT_EQ(db->noteFiles().read(text(first)), note);
        note.setUserNotes("second draft");
        second = writeRow(note);
        EXPECT_EQ(db->pendingNotes().size(), 2u);
    });
    EXPECT_TRUE(db->pendingNotes().empty());
    const fs::path noteFolder = this->noteFolder(second);
    EXPECT_EQ(currentRevision(noteFolder), revisionOf(second));
    // The first staged revision stays on disk, unpublished, for the pruning.
    EXPECT_TRUE(fs::exists(noteFolder / ".revisions" / revisionOf(first) / "document.json"));
    EXPECT_EQ(db->noteFiles().read(text(storedPayload(note))), note);
    EXPECT_TRUE(events.empty());
}

TEST_F(NoteStagingTest, AFailedTransactionDeletesWhatItStagedAndLeavesNoRow) {
    NoteDocument note = makeNote("Lost");
    Bytes staged;
    EXPECT_THROW(db->transaction([&] {
        staged = writeRow(note);
        throw std::runtime_error("body failed");
    }),
                 std::runtime_error);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 0);
    EXPECT_FALSE(fs::exists(noteFolder(staged) / ".revisions" / revisionOf(staged)));
    EXPECT_TRUE(db->pendingNotes().empty());
    // A new note's folder held only that revision: nothing of it is left.
    EXPECT_FALSE(fs::exists(noteFolder(staged)));
}

// The search rows of a staged note are written into the index before the wait for its files;
// a commit that fails afterwards must still take them back out, and one that succeeds keeps
// them findable.
TEST_F(NoteStagingTest, SearchRowsWrittenBeforeTheFileWaitFollowTheCommitsFate) {
    db->execute("CREATE TABLE parent (id INTEGER PRIMARY KEY)");
    db->execute("CREATE TABLE child (parent_id INTEGER REFERENCES parent(id) DEFERRABLE "
                "INITIALLY DEFERRED)");
    const auto writeNoteAndSearchRow = [&](const NoteDocument& note) {
        const Bytes payload = writeRow(note);
        db->execute("INSERT INTO notes_fts (id, title, user_notes, transcript, summary) VALUES "
                    "(?, ?, ?, ?, '')",
                    {SQLiteValue::text(note.id.rawValue.description()),
                     SQLiteValue::text(note.title), SQLiteValue::text(note.userNotes()),
                     SQLiteValue::text(note.transcript)});
        return payload;
    };
    const auto matches = [&](const std::string& word) {
        return count("SELECT COUNT(*) FROM notes_fts WHERE notes_fts MATCH '" + word + "'");
    };

    const NoteDocument kept = makeNote("Aardvark");
    db->transaction([&] { writeNoteAndSearchRow(kept); });
    EXPECT_EQ(matches("aardvark"), 1);

    const NoteDocument lost = makeNote("Zebra");
    Bytes staged;
    EXPECT_THROW(db->transaction([&] {
        staged = writeNoteAndSearchRow(lost);
        db->execute("INSERT INTO child VALUES (99)"); // fails the commit, after the wait
    }),
                 LocalStorageFailure);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 1);
    EXPECT_EQ(matches("zebra"), 0);
    EXPECT_EQ(matches("aardvark"), 1);
    EXPECT_FALSE(fs::exists(noteFolder(staged) / ".revisions" / revisionOf(staged)));
    // The index and its rows still agree.
    EXPECT_NO_THROW(db->execute("INSERT INTO notes_fts (notes_fts) VALUES ('integrity-check')"));
}

TEST_F(NoteStagingTest, ATransactionThatStagedNothingRunsNoSecondTransaction) {
    int begins = 0;
    sqlite3_trace_v2(
        db->handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* sql) {
            if (std::string(static_cast<const char*>(sql)) == "BEGIN IMMEDIATE") {
                ++*static_cast<int*>(context);
            }
            return 0;
        },
        &begins);
    db->transaction([&] { db->execute("INSERT INTO commands VALUES ('a', x'00')"); });
    EXPECT_EQ(begins, 1);
    db->transaction([&] { writeRow(makeNote("Staged")); });
    EXPECT_EQ(begins, 3);
    sqlite3_trace_v2(db->handle(), 0, nullptr, nullptr);
}

TEST_F(NoteStagingTest, AFailureAfterTheCommitIsLoggedNotThrownAndTheNextRepairPublishes) {
    NoteDocument note = makeNote("Agenda");
    db->transaction([&] { writeRow(note); });
    const fs::path noteFolder = this->noteFolder(storedPayload(note));
    const std::string before = currentRevision(noteFolder);

    note.setUserNotes("changed");
    Bytes payload;
    {
        std::optional<Unchangeable> locked;
        EXPECT_NO_THROW(db->transaction([&] {
            payload = writeRow(note);
            locked.emplace(noteFolder); // the switch of ".current" will be refused
        }));
        if (!locked->active())
            GTEST_SKIP() << "this file system cannot refuse the switch";
    }
    EXPECT_EQ(storedPayload(note), payload); // committed
    EXPECT_EQ(currentRevision(noteFolder), before);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].rfind("store_post_commit_failed: ", 0), 0u) << events[0];

    db->transaction([&] { db->repairNoteLinks(); });
    EXPECT_EQ(currentRevision(noteFolder), revisionOf(payload));
}

TEST_F(NoteStagingTest, AFirstWriteIsSettledByItsFlagAndAnUnchangedTitleSettlesTheFolderName) {
    NoteDocument note = makeNote("Alpha");
    db->transaction([&] { writeRow(note, false); });
    const std::string id = note.id.rawValue.description();
    EXPECT_TRUE(fs::is_directory(folder / "Notetaker" / ("Alpha - " + id)));

    // A new title without settling keeps the folder's name ...
    note.title = "Beta";
    db->transaction([&] { writeRow(note, false); });
    EXPECT_NE(text(storedPayload(note)).find("Alpha - " + id), std::string::npos);
    // ... until a write finds the stored title equal to the note's: then it is settled.
    db->transaction([&] { writeRow(note, false); });
    EXPECT_NE(text(storedPayload(note)).find("Beta - " + id), std::string::npos);
    EXPECT_TRUE(fs::is_directory(folder / "Notetaker" / ("Beta - " + id)));
    EXPECT_FALSE(fs::exists(folder / "Notetaker" / ("Alpha - " + id)));
    EXPECT_EQ(db->noteFiles().read(text(storedPayload(note))), note);
}

TEST_F(NoteStagingTest, CaptureDurationIsTheStoredCapturesLength) {
    const ArtifactID capture{UUID::random()}, empty{UUID::random()};
    db->execute("INSERT INTO meeting_captures VALUES (?, 's', 36000, 38730, '', NULL, x'7b7d')",
                {SQLiteValue::text(capture.rawValue.description())});
    db->execute("INSERT INTO meeting_captures VALUES (?, 's', 0, 1, '', NULL, x'')",
                {SQLiteValue::text(empty.rawValue.description())});
    EXPECT_EQ(db->captureDuration(capture), 2730.0);
    EXPECT_EQ(db->captureDuration(ArtifactID{UUID::random()}), std::nullopt);
    EXPECT_EQ(db->captureDuration(std::nullopt), std::nullopt);
    try {
        db->captureDuration(empty);
        FAIL() << "expected a failure";
    } catch (const VellError& error) {
        EXPECT_EQ(error.detail(), "A stored record is unreadable.");
    }
}

class NoteRemovalTest : public NoteStagingTest {
protected:
    void deleteRow(const NoteDocument& note) {
        db->removeNoteFiles(note.id);
        db->execute("DELETE FROM notes WHERE id = ?",
                    {SQLiteValue::text(note.id.rawValue.description())});
    }
    std::int64_t records() { return count("SELECT COUNT(*) FROM note_file_deletions"); }
};

TEST_F(NoteRemovalTest, ACommittedDeletionRemovesTheFolderAndItsRecord) {
    NoteDocument note = makeNote("Gone");
    db->transaction([&] { writeRow(note); });
    const fs::path noteFolder = this->noteFolder(storedPayload(note));
    const Bytes payload = storedPayload(note);
    db->transaction([&] {
        deleteRow(note);
        EXPECT_EQ(db->pendingRemovals(), std::vector<Bytes>{payload});
        EXPECT_EQ(records(), 1);
    });
    EXPECT_FALSE(fs::exists(noteFolder));
    EXPECT_EQ(records(), 0);
}

TEST_F(NoteRemovalTest, AMissingRowRecordsNothingAndARolledBackDeletionKeepsTheFolder) {
    db->transaction([&] {
        db->removeNoteFiles(ArtifactID{UUID::random()});
        EXPECT_TRUE(db->pendingRemovals().empty());
    });
    EXPECT_EQ(records(), 0);

    NoteDocument note = makeNote("Kept");
    db->transaction([&] { writeRow(note); });
    const fs::path noteFolder = this->noteFolder(storedPayload(note));
    EXPECT_THROW(db->transaction([&] {
        deleteRow(note);
        throw std::runtime_error("changed my mind");
    }),
                 std::runtime_error);
    EXPECT_TRUE(fs::exists(noteFolder / "document.json"));
    EXPECT_EQ(records(), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 1);
}

TEST_F(NoteRemovalTest, ANoteWrittenAgainKeepsItsFolderUnlessItsNameChanged) {
    struct Case {
        const char* newTitle;
        bool oldFolderSurvives;
    };
    for (const Case c : {Case{"Same", true}, Case{"Other", false}}) {
        NoteDocument note = makeNote("Same");
        db->transaction([&] { writeRow(note, true); });
        const fs::path oldFolder = noteFolder(storedPayload(note));
        note.title = c.newTitle;
        db->transaction([&] {
            deleteRow(note);
            writeRow(note, true);
        });
        EXPECT_EQ(fs::exists(oldFolder), c.oldFolderSurvives) << c.newTitle;
        EXPECT_EQ(records(), 0) << c.newTitle;
        EXPECT_EQ(db->noteFiles().read(text(storedPayload(note))), note) << c.newTitle;
    }
}

TEST_F(NoteRemovalTest, AnOlderDocumentRecordIsSettledWithoutRemovingAnything) {
    NoteDocument note = makeNote("Old");
    db->execute("INSERT INTO note_file_deletions VALUES (?, ?)",
                {SQLiteValue::text(note.id.rawValue.description()),
                 SQLiteValue::blob(encodePayload(note))});
    db->transaction([&] { db->finishNoteRemovals(); });
    EXPECT_EQ(records(), 0);
}

TEST_F(NoteRemovalTest, AFolderThatCannotBeRemovedKeepsItsRecordUntilItCan) {
    NoteDocument note = makeNote("Stuck");
    db->transaction([&] { writeRow(note); });
    const fs::path noteFolder = this->noteFolder(storedPayload(note));
    {
        Unchangeable locked(noteFolder);
        if (!locked.active())
            GTEST_SKIP() << "this file system cannot refuse the removal";
        EXPECT_NO_THROW(db->transaction([&] { deleteRow(note); }));
        EXPECT_TRUE(fs::exists(noteFolder));
        EXPECT_EQ(records(), 1);
        EXPECT_EQ(count("SELECT COUNT(*) FROM notes"), 0);
    }
    db->transaction([&] { db->finishNoteRemovals(); });
    EXPECT_FALSE(fs::exists(noteFolder));
    EXPECT_EQ(records(), 0);
}

TEST_F(NoteStagingTest, RepairAndPruningPassOverANoteWhoseFolderIsMissing) {
    NoteDocument gone = makeNote("Gone"), kept = makeNote("Kept");
    db->transaction([&] {
        writeRow(gone);
        writeRow(kept);
    });
    fs::remove_all(noteFolder(storedPayload(gone)));
    const fs::path keptFolder = noteFolder(storedPayload(kept));
    fs::remove(keptFolder / ".current");
    EXPECT_NO_THROW(db->transaction([&] {
        db->repairNoteLinks();
        db->finishNoteRemovals();
        db->pruneNoteRevisions();
    }));
    EXPECT_EQ(currentRevision(keptFolder), revisionOf(storedPayload(kept)));
}

TEST_F(NoteStagingTest, PruningRemovesASupersededRevisionADayLaterAndKeepsTheCurrentOne) {
    const Date base = Date::now();
    Date now = base;
    db->setWallClock([&] { return now; });
    NoteDocument note = makeNote("Pruned");
    Bytes first, second;
    db->transaction([&] { first = writeRow(note); });
    note.setUserNotes("second draft");
    db->transaction([&] { second = writeRow(note); });
    const fs::path revisions = noteFolder(second) / ".revisions";
    const auto prune = [&] { db->transaction([&] { db->pruneNoteRevisions(); }); };

    struct Step {
        double secondsLater;
        bool firstKept;
    };
    for (const Step step : {Step{0, true}, Step{86399, true}, Step{86401, false}}) {
        now = Date(base.timeIntervalSinceReferenceDate() + step.secondsLater);
        prune();
        EXPECT_EQ(fs::exists(revisions / revisionOf(first)), step.firstKept) << step.secondsLater;
        EXPECT_TRUE(fs::exists(revisions / revisionOf(second) / "document.json"));
    }
    EXPECT_EQ(currentRevision(noteFolder(second)), revisionOf(second));
}

void setModified(const fs::path& path, Date time) {
    const double seconds = time.timeIntervalSince1970();
    timespec times[2];
    times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(seconds);
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// What a kill or a failed save leaves in the note folders, next to what must stay: each folder
// no row references is cleared once nothing in it changed for a day; a row's folder, a pending
// removal's folder and anything that is not a note folder are left as they are.
TEST_F(NoteStagingTest, PruningClearsWhatInterruptedSavesLeftInFoldersNoRowReferences) {
    const Date base = Date::now();
    Date now = base;
    db->setWallClock([&] { return now; });
    const fs::path root = db->noteFiles().root();
    const auto prune = [&] { db->transaction([&] { db->pruneNoteRevisions(); }); };

    // A saved note with a superseded revision, so that pruning visits its folder.
    NoteDocument kept = makeNote("Kept");
    db->transaction([&] { writeRow(kept); });
    kept.setUserNotes("second draft");
    db->transaction([&] { writeRow(kept); });
    const fs::path keptFolder = noteFolder(storedPayload(kept));

    // Killed between staging and the commit: a whole revision, no row, no ".current".
    const NoteDocument crashed = makeNote("Crashed", "never saved");
    const fs::path crashedFolder = root / NoteFiles::folderName(crashed.title, crashed.id);
    db->noteFiles().prepare(crashed, std::nullopt, std::nullopt, false, std::nullopt);
    // Killed between creating a new note's folders and writing its files.
    const fs::path emptyFolder = root / NoteFiles::folderName("Empty", ArtifactID{UUID::random()});
    fs::create_directories(emptyFolder / ".revisions");
    // Published once, its row gone without a removal record (a lost database): the current
    // revision may be the only copy and stays; an unsaved revision next to it goes.
    const NoteDocument orphan = makeNote("Orphan");
    const fs::path orphanFolder = root / NoteFiles::folderName(orphan.title, orphan.id);
    const auto orphanCurrent =
        db->noteFiles().prepare(orphan, std::nullopt, std::nullopt, false, std::nullopt);
    db->noteFiles().publish(orphanCurrent, base);
    const auto orphanStaged =
        db->noteFiles().prepare(orphan, orphanCurrent.payload(), std::nullopt, false, std::nullopt);
    // A deleted note whose folder removal is still pending.
    const NoteDocument removed = makeNote("Removed");
    db->transaction([&] { writeRow(removed); });
    const Bytes removedPayload = storedPayload(removed);
    db->execute(
        "INSERT INTO note_file_deletions (id, payload) VALUES (?, ?)",
        {SQLiteValue::text(removed.id.rawValue.description()), SQLiteValue::blob(removedPayload)});
    db->execute("DELETE FROM notes WHERE id = ?",
                {SQLiteValue::text(removed.id.rawValue.description())});
    // Not the store's: no note id in the name, or a file the user put into a note folder.
    fs::create_directories(root / "Holiday photos");
    const NoteDocument dropped = makeNote("Dropped");
    const fs::path droppedFolder = root / NoteFiles::folderName(dropped.title, dropped.id);
    fs::create_directories(droppedFolder / ".revisions");
    std::ofstream(droppedFolder / "photo.png") << "png";
    // Links a switch of ".current" left behind: one old, one just made.
    const fs::path oldLink = keptFolder / (".current-" + UUID::random().uuidString());
    const fs::path newLink = keptFolder / (".current-" + UUID::random().uuidString());
    fs::create_symlink(".revisions/x", oldLink);
    fs::create_symlink(".revisions/x", newLink);
    setModified(oldLink, Date(base.timeIntervalSinceReferenceDate() - 3601));

    const auto revisionsIn = [](const fs::path& folder) {
        std::set<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder / ".revisions")) {
            found.insert(entry.path().filename().string());
        }
        return found;
    };

    // Within the day nothing that could belong to a save under way is touched.
    prune();
    EXPECT_TRUE(fs::exists(crashedFolder / ".revisions"));
    EXPECT_EQ(revisionsIn(crashedFolder).size(), 1u);
    EXPECT_TRUE(fs::exists(emptyFolder / ".revisions"));
    EXPECT_EQ(revisionsIn(orphanFolder),
              (std::set<std::string>{revisionOf(db->encodeReference(orphanCurrent)),
                                     revisionOf(db->encodeReference(orphanStaged))}));
    EXPECT_FALSE(files::entryExists(oldLink));
    EXPECT_TRUE(files::entryExists(newLink));

    now = Date(base.timeIntervalSinceReferenceDate() + 86400 + 60);
    prune();
    EXPECT_FALSE(fs::exists(crashedFolder));
    EXPECT_FALSE(fs::exists(emptyFolder));
    EXPECT_EQ(revisionsIn(orphanFolder),
              std::set<std::string>{revisionOf(db->encodeReference(orphanCurrent))});
    EXPECT_EQ(db->noteFiles().read(orphanCurrent.payload()), orphan);
    EXPECT_FALSE(files::entryExists(newLink));
    EXPECT_EQ(db->noteFiles().read(text(storedPayload(kept))), kept);
    EXPECT_EQ(currentRevision(keptFolder), revisionOf(storedPayload(kept)));
    EXPECT_TRUE(fs::exists(noteFolder(removedPayload) / "document.json"));
    EXPECT_TRUE(fs::is_directory(root / "Holiday photos"));
    EXPECT_TRUE(fs::exists(droppedFolder / "photo.png"));
}

// A note folder renamed after its row's reference was written is still the row's: found by
// the revision it holds, it is never taken for a left-over one.
TEST_F(NoteStagingTest, PruningKeepsARowsFolderThatWasRenamedSinceItsReference) {
    const Date base = Date::now();
    Date now = base;
    db->setWallClock([&] { return now; });
    NoteDocument note = makeNote("Named");
    db->transaction([&] { writeRow(note); });
    const fs::path before = noteFolder(storedPayload(note));
    const fs::path after = before.parent_path() / NoteFiles::folderName("Renamed", note.id);
    fs::rename(before, after);
    now = Date(base.timeIntervalSinceReferenceDate() + 3 * 86400);
    db->transaction([&] { db->pruneNoteRevisions(); });
    EXPECT_EQ(db->noteFiles().read(text(storedPayload(note))), note);
    EXPECT_TRUE(fs::exists(after / ".current"));
}

} // namespace
} // namespace vell::storage

// The connection's note-folder work: staging revisions inside a transaction, and keeping the
// folders in step with the committed rows (publishing, removing, pruning).

#include "VellStorage/Database/SQLiteDatabase.hpp"

#include "VellCore/Notes/NoteDocument.hpp"

#include "VellStorage/NoteFiles/FileOperations.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <sys/stat.h>

namespace vell::storage {

namespace {

// Staged revisions whose syncs may be under way at once in one transaction (a revision holds
// up to five files open until its sync).
constexpr std::size_t maximumSyncsUnderWay = 16;

SQLiteValue lowerID(const ArtifactID& id) {
    return SQLiteValue::text(id.rawValue.description());
}

std::string_view textOf(const Bytes& payload) {
    return std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size());
}

std::optional<NoteFileReference> decodeReference(const Bytes& payload) {
    return NoteFileReference::fromPayload(textOf(payload));
}

// The folder a payload references; none when it is not a reference or cannot be resolved.
std::optional<std::filesystem::path> referencedFolder(const NoteFiles& files, const Bytes& payload,
                                                      bool& failed) {
    const auto reference = decodeReference(payload);
    if (!reference) {
        return std::nullopt;
    }
    try {
        return files.resolve(*reference).folder;
    } catch (const std::exception&) {
        failed = true;
        return std::nullopt;
    }
}

// Whether `reference`'s folder shows its revision already: ".current" in the folder the
// reference names points at it. The switch of ".current" is the last step of a publication, so
// such a note was published completely and repairing it would change nothing.
bool alreadyCurrent(const NoteFiles& files, const NoteFileReference& reference) {
    try {
        const auto parts = NoteFiles::parts(reference);
        const auto destination =
            files::linkDestination(files.root() / parts.folderName / ".current");
        return destination && *destination == ".revisions/" + parts.revision;
    } catch (const std::exception&) {
        return false;
    }
}

// Whether the note's ".revisions" folder cannot hold a revision to mark or prune: it has at most
// one sub-folder. A folder's link count is 2 plus its sub-folders on the file systems that keep
// that convention (others report 1, and the note is then pruned the long way). With one
// sub-folder there is nothing to do: it is either the revision the row names, or the row's
// revision is missing, in which case nothing is pruned either.
bool holdsAtMostOneRevision(const NoteFiles& files, const NoteFileReference& reference) {
    try {
        const auto parts = NoteFiles::parts(reference);
        struct stat status {};
        const auto revisions = files.root() / parts.folderName / ".revisions";
        return ::stat(revisions.c_str(), &status) == 0 && S_ISDIR(status.st_mode) &&
               (status.st_nlink == 2 || status.st_nlink == 3);
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace

Bytes SQLiteDatabase::encodeReference(const NoteFileReference& reference) {
    const std::string text = reference.payload();
    return Bytes(text.begin(), text.end());
}

Bytes SQLiteDatabase::prepareNote(const NoteDocument& note,
                                  const std::optional<NoteDocument>& projection, bool settle) {
    // The stored row's payload and title, in one read.
    const auto stored =
        queryFirstRowBlobs("SELECT payload, title FROM notes WHERE id = ?", {lowerID(note.id)});
    std::optional<std::string> previousPayload;
    if (stored)
        previousPayload = std::string(textOf(stored->at(0)));
    // An unchanged stored title settles the folder name as well.
    const bool settled = settle || (stored && textOf(stored->at(1)) == note.title);
    const auto duration = captureDuration(note.meetingCaptureID);
    NoteFiles::StagedRevision staged =
        noteFiles_.stage(note, previousPayload, projection, settled, duration);
    pendingNotes_.push_back(staged.reference);
    pendingNoteIDs_.push_back(note.id);
    // A transaction that stages many notes (the migration into folders stages every one) would
    // otherwise hold every file open until the commit: past a few, wait for what is under way.
    if (pendingSyncs_.size() >= maximumSyncsUnderWay) {
        syncStagedNotes();
    }
    auto writes = std::make_shared<files::StagedFileWrites>(std::move(staged.writes));
    pendingSyncs_.emplace_back([writes] { writes->sync(); });
    return encodeReference(staged.reference);
}

std::optional<double> SQLiteDatabase::captureDuration(const std::optional<ArtifactID>& captureID) {
    if (!captureID) {
        return std::nullopt;
    }
    const auto rows = queryPayloadRows(
        "SELECT payload, ended_at - started_at, id FROM meeting_captures WHERE id = ?",
        {lowerID(*captureID)});
    if (rows.empty()) {
        return std::nullopt;
    }
    return rows.front().sortValue;
}

void SQLiteDatabase::removeNoteFiles(const ArtifactID& noteID) {
    const auto payloads = queryBlobs("SELECT payload FROM notes WHERE id = ?", {lowerID(noteID)});
    if (payloads.empty()) {
        return;
    }
    execute("INSERT OR REPLACE INTO note_file_deletions (id, payload) VALUES (?, ?)",
            {lowerID(noteID), SQLiteValue::blob(payloads.front())});
    pendingRemovals_.push_back(payloads.front());
}

void SQLiteDatabase::finishNoteRemovals() {
    for (const SQLitePayloadRow& row :
         queryPayloadRows("SELECT payload, 0, id FROM note_file_deletions")) {
        const auto current =
            queryBlobs("SELECT payload FROM notes WHERE id = ?", {SQLiteValue::text(row.id)});
        bool inUse = false;
        if (!current.empty()) {
            bool failed = false;
            const auto folder = referencedFolder(noteFiles_, current.front(), failed);
            const auto recorded = referencedFolder(noteFiles_, row.payload, failed);
            if (failed) {
                continue; // tried again at the next run
            }
            inUse = folder && recorded && *folder == *recorded;
        }
        if (!inUse) {
            try {
                noteFiles_.remove(textOf(row.payload));
            } catch (const std::exception&) {
                continue; // the record stays for the next run
            }
        }
        execute("DELETE FROM note_file_deletions WHERE id = ?", {SQLiteValue::text(row.id)});
    }
}

void SQLiteDatabase::repairNoteLinks() {
    repairNoteLinks(queryBlobs("SELECT payload FROM notes"));
}

void SQLiteDatabase::pruneNoteRevisions() {
    pruneNoteRevisions(queryBlobs("SELECT payload FROM notes"));
}

void SQLiteDatabase::runOpenTimeRepairs() {
    transaction([&] {
        // Nothing in this transaction changes a note row between the two passes, and reading
        // every payload is most of an open's cost (rows with long texts span several pages).
        const auto payloads = queryBlobs("SELECT payload FROM notes");
        repairNoteLinks(payloads);
        finishNoteRemovals();
        pruneNoteRevisions(payloads);
    });
    keepReserve();
}

void SQLiteDatabase::repairNoteLinks(const std::vector<Bytes>& payloads) {
    for (const Bytes& payload : payloads) {
        const auto reference = decodeReference(payload);
        if (!reference) {
            continue; // a row that still holds its whole document has no folder
        }
        if (alreadyCurrent(noteFiles_, *reference)) {
            continue; // every open visits every note: keep the common case to one system call
        }
        try {
            noteFiles_.publish(*reference, now_());
        } catch (const std::exception&) {
            // One note's folder never blocks the others; the next open tries again.
        }
    }
}

void SQLiteDatabase::pruneNoteRevisions(const std::vector<Bytes>& payloads) {
    for (const Bytes& payload : payloads) {
        const auto reference = decodeReference(payload);
        if (!reference || holdsAtMostOneRevision(noteFiles_, *reference)) {
            continue;
        }
        try {
            noteFiles_.pruneRevisions(textOf(payload), now_());
        } catch (const std::exception&) {
            // As above: the other notes are pruned, this one at the next open.
        }
    }
    // The folders no row references: a kill between staging a new note and its commit leaves
    // one holding text the user never saved, which the rows above never lead to. A folder a
    // pending removal still names is left to that removal.
    std::vector<NoteFileReference> owned;
    owned.reserve(payloads.size());
    const auto addReference = [&](const Bytes& payload) {
        if (auto reference = decodeReference(payload))
            owned.push_back(std::move(*reference));
    };
    for (const Bytes& payload : payloads)
        addReference(payload);
    for (const Bytes& payload : queryBlobs("SELECT payload FROM note_file_deletions")) {
        addReference(payload);
    }
    noteFiles_.removeAbandonedFolders(owned, now_());
}

// ---- Settling a transaction's note folders ----

void SQLiteDatabase::syncStagedNotes() {
    if (pendingSyncs_.empty())
        return;
    // The full-text tables hold a transaction's new terms in memory and write them, merging
    // segments as they go, when the transaction commits: most of a note save's database work.
    // A savepoint makes them write now, while the disk is still syncing the revision's files,
    // rather than after the wait. A rollback still undoes what they wrote.
    execute("SAVEPOINT staged_search_rows");
    execute("RELEASE staged_search_rows");
    // A failure leaves the other syncs to be waited for as the list goes.
    std::vector<files::BackgroundSync> syncs = std::move(pendingSyncs_);
    pendingSyncs_.clear();
    for (files::BackgroundSync& sync : syncs) {
        sync.wait();
    }
}

void SQLiteDatabase::discardStagedNotes() noexcept {
    pendingSyncs_.clear(); // waits for the syncs under way; their folders go below
    for (const NoteFileReference& reference : pendingNotes_) {
        try {
            // A new note's folder goes with its only revision.
            noteFiles_.abandon(noteFiles_.resolve(reference).document.parent_path());
        } catch (...) {
            // Left for the pruning of a later open.
        }
    }
    pendingNotes_.clear();
    pendingNoteIDs_.clear();
    pendingRemovals_.clear();
}

void SQLiteDatabase::settleCommittedTransaction() noexcept {
    std::vector<NoteFileReference> staged = std::move(pendingNotes_);
    std::vector<ArtifactID> stagedIDs = std::move(pendingNoteIDs_);
    std::vector<Bytes> removals = std::move(pendingRemovals_);
    pendingNotes_.clear();
    pendingNoteIDs_.clear();
    pendingSyncs_.clear();
    pendingRemovals_.clear();
    if (staged.empty() && removals.empty()) {
        return;
    }
    try {
        execute("BEGIN IMMEDIATE");
    } catch (...) {
        // The write itself is committed; the next open's repairs publish and remove.
        eventLog_("store_post_commit_failed", describeForEventLog(std::current_exception()));
        return;
    }
    try {
        for (std::size_t i = 0; i < staged.size(); ++i) {
            // Published only while a committed row still references this very revision. Each
            // revision is new, so only the row of the note it was staged for can hold it: the
            // row is found by its key rather than by comparing every row's payload.
            if (scalarInt("SELECT COUNT(*) FROM notes WHERE id = ? AND payload = ?",
                          {lowerID(stagedIDs[i]), SQLiteValue::blob(encodeReference(staged[i]))}) >=
                1) {
                noteFiles_.publish(staged[i], now_());
            }
        }
        if (!removals.empty()) {
            finishNoteRemovals();
        }
        execute("COMMIT");
    } catch (...) {
        eventLog_("store_post_commit_failed", describeForEventLog(std::current_exception()));
        try {
            execute("ROLLBACK");
        } catch (...) {
        }
    }
}

} // namespace vell::storage

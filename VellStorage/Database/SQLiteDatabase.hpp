#pragma once

// The one read-write connection to the store's database file. It opens the file (creating its
// folder and the file when missing), runs statements with bound values, reads rows through the
// general readers, and runs write transactions ("BEGIN IMMEDIATE" ... "COMMIT") that also settle
// the note folders the transaction staged: staged revisions are published after the commit
// while a committed row still references them, and deleted when the transaction fails.
//
// Failures come in two shapes: `LocalStorageFailure` (SQLite refused: its primary result code
// and message, or 1 and "Unknown SQLite error" without a connection) and
// `VellError::storageFailure` (a stored row is not as expected). Nothing retries.
//
// Threading: owned by one store actor and used only on its executor. The connection itself is
// opened in SQLite's serialized mode; other connections to the same file (the second store, the
// helper program) meet it through SQLite's file locks, with a 5000 ms busy timeout.

#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Records/Identifiers.hpp"
#include "VellStorage/Database/SQLitePayloadRow.hpp"
#include "VellStorage/Database/SQLiteStatement.hpp"
#include "VellStorage/Database/SQLiteValue.hpp"
#include "VellStorage/Database/StorageEventLog.hpp"
#include "VellStorage/NoteFiles/NoteFiles.hpp"

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell {
class NoteDocument;
}

namespace vell::storage {

class SQLiteDatabase {
public:
    static constexpr int openFlags =
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX;
    static constexpr int busyTimeoutMilliseconds = 5000;

    // Opens (and if need be creates) the database file at `url`, creating its folder first.
    // `eventLog` receives what a committed transaction could not finish afterwards.
    explicit SQLiteDatabase(const std::filesystem::path& url,
                            StorageEventLog eventLog = diagnosticsEventLog());
    ~SQLiteDatabase();
    // A moved-from connection has no handle: every statement then fails with code 1.
    SQLiteDatabase(SQLiteDatabase&& other) noexcept;
    SQLiteDatabase& operator=(SQLiteDatabase&&) = delete;
    SQLiteDatabase(const SQLiteDatabase&) = delete;
    SQLiteDatabase& operator=(const SQLiteDatabase&) = delete;

    // ---- Statements ----

    // Compiles the first statement of `sql`; the rest of the text is ignored.
    SQLiteStatement prepare(std::string_view sql);
    // Binds `values` to parameters 1, 2, ... in order; throws at the first binding refused.
    void bind(const SQLiteValues& values, sqlite3_stmt* statement);
    // Prepare, bind, step until done (rows are stepped over), finalize.
    void execute(std::string_view sql, const SQLiteValues& values = {});

    // ---- Row readers ----

    // Column 0 (bytes), 1 (double, NULL as 0) and 2 (text) of every row. A row whose payload is
    // NULL or empty, or whose id is NULL, fails the read with "A stored record is unreadable.".
    std::vector<SQLitePayloadRow> queryPayloadRows(std::string_view sql,
                                                   const SQLiteValues& values = {});
    // Column 0 of every row as bytes; NULL and zero-length read as empty bytes.
    std::vector<Bytes> queryBlobs(std::string_view sql, const SQLiteValues& values = {});
    // Every column of the first row as bytes, read as queryBlobs reads them; none without a row.
    std::optional<std::vector<Bytes>> queryFirstRowBlobs(std::string_view sql,
                                                         const SQLiteValues& values = {});
    // Column 0 of the first row (NULL as 0); no row fails with "A stored value is missing.".
    std::int64_t scalarInt(std::string_view sql, const SQLiteValues& values = {});
    // Column 0 (text) and column 1 (double) of the first row, none without a row; a NULL
    // column 0 fails with "The stored calendar sync state is unreadable.".
    std::optional<std::pair<std::string, double>>
    queryCalendarSyncState(std::string_view sql, const SQLiteValues& values = {});

    // The error for a row that cannot be turned into a record, not thrown: a storage failure
    // with `message` when the last statement went well, else the connection's SQLite failure.
    std::exception_ptr invalidRow(const std::string& message) const;

    // ---- Transactions ----

    // Runs `body` between "BEGIN IMMEDIATE" and "COMMIT" and returns its result. The commit
    // waits until the note revisions the body staged are on the disk, so a committed row never
    // references files that are not there. When the body, those syncs or the commit fail, the
    // transaction is rolled back, what it staged is discarded and the error is thrown. Once the
    // commit succeeded the write is never reported as failed: work left over after it
    // (publishing staged note folders, removing deleted ones) is recorded in the event log when
    // it fails and finished by the next open's repairs.
    template <class Body> std::invoke_result_t<Body&> transaction(Body&& body);

    // `transaction` for a write that gives space back (a deletion). On a full disk SQLite
    // cannot write even a deletion into its log, so the user could not free space from inside
    // the application: when the transaction fails with SQLITE_FULL, the reserve file kept
    // beside the database is released and the transaction runs once more.
    template <class Body> std::invoke_result_t<Body&> freeingTransaction(Body&& body);

    // ---- Space kept for deletions ----

    // The reserve: a file of `reserveBytes` allocated blocks next to the database file, on the
    // same file system, given back only by `freeingTransaction`.
    std::filesystem::path reserveURL() const;
    static constexpr std::int64_t reserveBytes = 8 * 1024 * 1024;
    // Makes the reserve whole again when it is missing or short, provided the disk has room for
    // it and as much again (a disk this full keeps its space for the user's own files). Never
    // throws: without a reserve a deletion on a full disk fails as any write does.
    void keepReserve() noexcept;
    // Gives the reserve's blocks back to the file system. Never throws.
    void releaseReserve() noexcept;

    // ---- Note folders ----

    // Inside a write transaction, before the note's row is written: stages a complete new
    // revision of the note's folder (its Markdown from `projection` when given) and returns the
    // payload for the row, the reference's JSON. `settle` lets the folder take the name the
    // title gives; without it the folder keeps its name unless the stored title is unchanged.
    // Its files are readable at once; they are synced on a background thread while the
    // transaction writes its rows, and the commit waits for that.
    Bytes prepareNote(const NoteDocument& note, const std::optional<NoteDocument>& projection,
                      bool settle);
    // The length in seconds of a stored meeting capture; none without one.
    std::optional<double> captureDuration(const std::optional<ArtifactID>& captureID);
    // Inside a write transaction, before the note's row is deleted: records its folder for
    // removal once the deletion is committed.
    void removeNoteFiles(const ArtifactID& noteID);
    // Removes the folders recorded for removal unless their note uses them again, and forgets
    // the records; a folder that cannot be removed keeps its record for the next run.
    void finishNoteRemovals();
    // Publishes every row's referenced revision (finishing publications a crash cut short).
    void repairNoteLinks();
    // Drops revisions superseded more than a day ago, in every note folder, and what
    // interrupted saves left in the folders no row references (see
    // `NoteFiles::removeAbandonedFolders`).
    void pruneNoteRevisions();
    // The repairs every open runs, in one transaction: the links, the removals, the pruning;
    // then the reserve for deletions is made whole (`keepReserve`).
    void runOpenTimeRepairs();

    // The bytes a note row's payload holds for `reference` (compared byte for byte).
    static Bytes encodeReference(const NoteFileReference& reference);

    const NoteFiles& noteFiles() const { return noteFiles_; }
    // What the running transaction staged; both empty outside a transaction.
    const std::vector<NoteFileReference>& pendingNotes() const { return pendingNotes_; }
    const std::vector<Bytes>& pendingRemovals() const { return pendingRemovals_; }
    const StorageEventLog& eventLog() const { return eventLog_; }
    // The wall clock publishing and pruning read (the system's by default).
    void setWallClock(std::function<Date()> now) { now_ = std::move(now); }

    // Lets reads go through a memory map of the file (writes still go through the file). Note
    // rows carry their texts, so a page of notes or a search touches many database pages, and
    // copying each through a read call was most of their cost. Faulting in the whole file for
    // the one scan of an open costs more than it saves, so the store maps after its opening. A
    // library built without memory maps ignores it.
    void mapForReading() noexcept;

    // The raw connection, for statements of a shape the readers do not cover. Null when moved.
    sqlite3* handle() const { return handle_.get(); }
    const std::filesystem::path& url() const { return url_; }

private:
    void beginTransaction();
    // Before the commit: waits until every revision the transaction staged is on the disk,
    // having the full-text tables write their rows first.
    void syncStagedNotes();
    void repairNoteLinks(const std::vector<Bytes>& payloads);
    void pruneNoteRevisions(const std::vector<Bytes>& payloads);
    // After a failed body or commit: rollback (its own failure ignored), discard what was staged.
    void abandonTransaction() noexcept;
    // Deletes the revisions the failed transaction staged and empties both lists.
    void discardStagedNotes() noexcept;
    // After the commit: publishes what the transaction staged and removes what it deleted, in
    // a second transaction. Never throws: a failure is logged and left to the next open.
    void settleCommittedTransaction() noexcept;

    // Throws `failure` as the store reports it: a file-system failure of a note folder (its
    // text holds paths) becomes a storage failure with the store's own text and the failure's
    // classified cause, its kind and code recorded in the event log; any other as it is.
    [[noreturn]] void throwForCaller(std::exception_ptr failure) const;

    // The statement failure of the connection's current state.
    LocalStorageFailure statementFailure() const;
    [[noreturn]] void failStatement(SQLiteStatement& statement) const;
    // Compiles `sql` and binds `values`; a refused binding finalizes the statement as it throws.
    SQLiteStatement prepareBound(std::string_view sql, const SQLiteValues& values);

    std::filesystem::path url_;
    StorageEventLog eventLog_;
    NoteFiles noteFiles_;
    std::vector<NoteFileReference> pendingNotes_;
    std::vector<ArtifactID> pendingNoteIDs_; // the note each of `pendingNotes_` was staged for
    std::vector<files::BackgroundSync> pendingSyncs_; // the staged revisions' syncs under way
    std::vector<Bytes> pendingRemovals_;
    std::function<Date()> now_ = &Date::now;
    SQLiteHandle handle_;
};

template <class Body> std::invoke_result_t<Body&> SQLiteDatabase::transaction(Body&& body) {
    using Result = std::invoke_result_t<Body&>;
    beginTransaction();
    if constexpr (std::is_void_v<Result>) {
        try {
            body();
            syncStagedNotes();
            execute("COMMIT");
        } catch (...) {
            abandonTransaction();
            throwForCaller(std::current_exception());
        }
        settleCommittedTransaction();
    } else {
        std::optional<Result> result;
        try {
            result.emplace(body());
            syncStagedNotes();
            execute("COMMIT");
        } catch (...) {
            abandonTransaction();
            throwForCaller(std::current_exception());
        }
        settleCommittedTransaction();
        return std::move(*result);
    }
}

template <class Body> std::invoke_result_t<Body&> SQLiteDatabase::freeingTransaction(Body&& body) {
    try {
        return transaction(body);
    } catch (const LocalStorageFailure& failure) {
        if (failure.code() != SQLITE_FULL)
            throw;
    }
    releaseReserve();
    if constexpr (std::is_void_v<std::invoke_result_t<Body&>>) {
        transaction(body);
        keepReserve();
    } else {
        auto result = transaction(body);
        keepReserve();
        return result;
    }
}

} // namespace vell::storage

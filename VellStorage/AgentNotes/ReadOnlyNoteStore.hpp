#pragma once

// The helper program's window on the user's notes: an actor over the application's database
// file, opened read-only, that searches notes and reads them in pages for agent applications.
// It never writes: the connection is read-only and query-only, and every request runs inside
// one deferred read transaction that is always rolled back, so all of a request's statements
// see one snapshot while the application keeps writing (write-ahead log). Meetings that are
// still recording are rebuilt from the live transcript tables, so an agent sees the transcript
// recorded so far.
//
// The schema version is checked at opening and again at the start of every request: a file the
// application migrated meanwhile answers `incompatibleSchema` rather than being misread.
//
// Errors: `AgentNoteStoreError` (see there), `CancellationError` for a cancelled request (also
// in the middle of a statement), the note folders' errors when a note's files cannot be read,
// `DecodingError` for live transcript rows that do not decode and the live search's
// `VellError::storageFailure`.
//
// Threading: the constructor runs on the caller's thread; both requests run on the actor's
// serial executor, one at a time from their first statement to their rollback. The connection
// is touched nowhere else.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Protocols/AgentNoteReading.hpp"
#include "VellStorage/AgentNotes/ReadOnlySQLiteDatabase.hpp"
#include "VellStorage/NoteFiles/NoteFiles.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::storage {

struct ReadOnlyNoteStoreOptions {
    // Where the actor's serial executor runs its jobs; the blocking-work pool when null.
    Executor* target = nullptr;
    // The time zone a note's front matter is written in; empty: the system's current zone.
    std::string timeZone;
};

class ReadOnlyNoteStore final : public AgentNoteReading {
public:
    using Options = ReadOnlyNoteStoreOptions;

    // The only database `user_version` the store reads.
    static constexpr std::int64_t supportedSchemaVersion = 20;
    // The largest page of a search.
    static constexpr std::int64_t maximumSearchResults = 50;
    // The largest page of a read, in characters.
    static constexpr std::int64_t maximumReadCharacters = 50000;

    // Opens the database file at `databaseURL`; its note folders are the "Notetaker" folder
    // beside it. Creates nothing. Throws `databaseUnavailable` (no file, a connection that is
    // not read-only and query-only) or `incompatibleSchema`.
    explicit ReadOnlyNoteStore(const std::filesystem::path& databaseURL, Options options = {});
    ~ReadOnlyNoteStore() override;
    ReadOnlyNoteStore(const ReadOnlyNoteStore&) = delete;
    ReadOnlyNoteStore& operator=(const ReadOnlyNoteStore&) = delete;

    Executor& executor() override { return executor_; }

    // One page of notes matching the request, with a cursor while more follow.
    Task<AgentNoteSearchPage> searchNotes(AgentNoteSearchRequest request) override;
    // One page of one note's texts, with a cursor while more follow.
    Task<AgentNoteReadPage> readNote(AgentNoteReadRequest request) override;

    // The random upper-case UUID text made at opening; search cursors of other stores (and of
    // earlier helper processes) carry another and are refused.
    const std::string& cursorSessionID() const { return cursorSessionID_; }
    const NoteFiles& noteFiles() const { return noteFiles_; }

private:
    // Runs `operation` inside the read transaction, after the schema check.
    template <class Operation> auto inRequest(Operation&& operation);
    void requireSupportedSchema();

    // The notes of meetings still recording, rebuilt from the live tables: the one note `id`
    // names (none when it is not live), or all of them.
    std::vector<NoteDocument> liveNotes(const std::optional<ArtifactID>& id);

    AgentNoteSearchPage search(const AgentNoteSearchRequest& request);
    AgentNoteReadPage read(const AgentNoteReadRequest& request);

    SerialExecutor executor_;
    NoteFiles noteFiles_;
    std::unique_ptr<ReadOnlySQLiteDatabase> database_;
    std::string cursorSessionID_;
};

} // namespace vell::storage

#pragma once

// The application's read-write store: an actor that owns one connection to "vell.sqlite" and
// answers the storage interfaces of the core module. Building one opens the file (creating it
// and its folder when missing), brings its schema to the current version and runs the open-time
// repairs of the note folders, all before the constructor returns; a failure of any of them
// throws unchanged and leaves no connection open.
//
// The application builds two instances on the same file, one after the other: each has its own
// connection and its own remembered history count, and they meet only in the file (write-ahead
// log, immediate write transactions, 5000 ms busy timeout).
//
// Threading: every operation runs on the actor's serial executor (`perform` moves there), which
// runs on the blocking-work pool (SQLite waits for locks and syncs the disk); the connection is
// touched nowhere else. The constructor runs on the caller's thread before the actor is shared.
// Feature operations live in further files of this folder and are written as
// `co_await perform(...)` over the connection.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Protocols/CalendarEventStoring.hpp"
#include "VellCore/Protocols/CommandStoring.hpp"
#include "VellCore/Protocols/DictionaryStoring.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/Protocols/LauncherStoring.hpp"
#include "VellCore/Protocols/MeetingAnalysisStoring.hpp"
#include "VellCore/Protocols/MeetingStoring.hpp"
#include "VellCore/Protocols/NoteStoring.hpp"
#include "VellCore/Protocols/SnippetStoring.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/SQLiteStore/LocalContentDeleting.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vell::storage {

struct SQLiteStoreEnvironment {
    // Where the actor's serial executor runs its jobs; the blocking-work pool when null.
    Executor* target = nullptr;
    // Rows a migration passed over and work a committed transaction could not finish.
    StorageEventLog eventLog = diagnosticsEventLog();
};

class SQLiteStore : public virtual Actor,
                    public CalendarEventStoring,
                    public CommandStoring,
                    public LauncherStoring,
                    public NoteStoring,
                    public MeetingStoring,
                    public MeetingAnalysisStoring,
                    public LocalContentDeleting,
                    public HistoryStoring,
                    public DictionaryStoring,
                    public SnippetStoring {
public:
    using Environment = SQLiteStoreEnvironment;

    // Limits given as 0 or less become 1; an absent history or note limit means no limit.
    SQLiteStore(const std::filesystem::path& databaseURL,
                std::optional<std::int64_t> maximumHistoryRecords,
                std::optional<std::int64_t> maximumNotes, std::int64_t maximumMeetingAnalyses,
                Environment environment = {});
    ~SQLiteStore() override;
    SQLiteStore(const SQLiteStore&) = delete;
    SQLiteStore& operator=(const SQLiteStore&) = delete;

    Executor& executor() override { return executor_; }

    // Lets the operations already queued on the actor finish, then closes the connection; an
    // operation after that ends with CancellationError. The owner awaits it before letting the
    // store go. Any thread; awaiting it again does nothing more.
    Task<void> shutdown();

    // The payload coders: a fresh, fully configured set of options on every call.
    static JSONEncodingOptions encoder() { return PayloadCoding::encoder(); }
    static JSONDecodingOptions decoder() { return PayloadCoding::decoder(); }

    // The open sequence of the schema (settings, version check, steps, the `snippets` table).
    static void migrate(SQLiteDatabase& database);

    // Runs `work` with the connection on the actor's executor and returns its result.
    template <class Work> Task<std::invoke_result_t<Work&, SQLiteDatabase&>> perform(Work work);

    const std::optional<std::int64_t>& maximumHistoryRecords() const {
        return maximumHistoryRecords_;
    }
    const std::optional<std::int64_t>& maximumNotes() const { return maximumNotes_; }
    std::int64_t maximumMeetingAnalyses() const { return maximumMeetingAnalyses_; }

    // ---- Calendar, commands, launcher ----

    // The cached events exist only with a sync row: without it the cache is empty.
    Task<CalendarEventCache> calendarEventCache() override;
    // Swaps the whole cached set in one transaction; a failure keeps the previous set.
    Task<void> replaceCalendarEvents(std::vector<CalendarEventSnapshot> events,
                                     std::string accountID, Date syncedAt) override;
    Task<void> clearCalendarEvents() override;

    // Listings in name order (the order a file browser gives names, in the user's locale).
    Task<std::vector<CommandDefinition>> commands() override;
    // The scripts are blanked inside the query, so no script is decoded.
    Task<std::vector<CommandDefinition>> commandMetadata() override;
    Task<std::optional<CommandDefinition>> command(UUID id) override;
    // Offers each default once per database file (remembered by id, even when not saved).
    Task<void> installDefaultCommands(std::vector<CommandDefinition> defaults) override;
    // Validates, refuses another command's trigger phrase, then inserts or replaces.
    Task<void> saveCommand(CommandDefinition command) override;
    Task<void> createAuthoredCommand(CommandDefinition command,
                                     AuthorizationCheck authorized) override;
    Task<void> updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                     AuthorizationCheck authorized) override;
    Task<void> deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                     AuthorizationCheck authorized) override;
    Task<void> deleteCommand(UUID id) override;
    // Newest first.
    Task<std::vector<CommandRun>> commandRuns() override;
    // Inserts or replaces the run's row and trims the launcher journal, together.
    Task<void> saveCommandRun(CommandRun run) override;
    Task<void> deleteCommandRuns() override;
    // Moves every command into `archived_commands`; nothing in the application calls it.
    Task<void> archiveLegacyCommands();

    Task<std::optional<LauncherSettings>> launcherSettings() override;
    Task<void> saveLauncherSettings(LauncherSettings settings) override;
    // Newest first.
    Task<std::vector<LauncherHistoryEntry>> launcherHistory() override;
    // Inserts or replaces the entry's row and trims the launcher journal, together.
    Task<void> saveLauncherHistory(LauncherHistoryEntry entry) override;
    Task<void> deleteLauncherHistory() override;

    // The payload bytes the command runs and the launcher history may hold together.
    static constexpr std::int64_t launcherJournalBudget = 16'777'216;
    // ---- Notes, meetings and content deletion ----
    // Notes: one row of `notes` and of `notes_fts` each, the document in the note folder's
    // revision the row names; reads merge a live meeting transcript in (SQLiteStoreNotes.cpp,
    // SQLiteStoreLiveTranscripts.cpp, SQLiteStoreNotePaging.cpp).
    Task<std::optional<URL>> directory(ArtifactID id) override;
    Task<std::optional<NoteDocument>> note(ArtifactID id) override;
    Task<std::optional<NoteDocument>> attachMeetingCapture(ArtifactID id,
                                                           MeetingCaptureArtifact capture) override;
    Task<std::optional<NoteDocument>>
    noteWithMeetingCaptureID(ArtifactID meetingCaptureID) override;
    Task<std::vector<NoteDocument>> notes() override;
    Task<NotePage> page(std::string matching, std::optional<NotePageCursor> after,
                        std::int64_t limit) override;
    // Fails with a storage failure, writing nothing, when another note holds the document's
    // calendar event.
    Task<void> upsert(NoteDocument note) override;
    using NoteStoring::updateContents;
    Task<std::optional<NoteDocument>>
    updateContents(ArtifactID id, std::string title, std::string userNotes,
                   std::optional<Bytes> userNotesRTF,
                   std::optional<std::vector<NoteMoment>> noteMoments, std::string transcript,
                   Date updatedAt) override;
    Task<std::optional<NoteDocument>>
    updateMeetingTranscript(ArtifactID id, MeetingTranscript document, Date updatedAt) override;
    Task<void> updateLiveMeetingTranscript(ArtifactID id, MeetingTranscript header,
                                           std::optional<MeetingLiveTranscriptSegment> source,
                                           Date updatedAt) override;
    Task<NoteDocument> noteOrCreate(NoteDocument note) override;
    Task<std::optional<NoteDocument>>
    noteWithCalendarEventKey(std::string calendarEventKey) override;
    Task<void> deleteNote(ArtifactID id) override;
    Task<void> settleFolder(ArtifactID id) override;
    Task<NoteSummaryWriteResult>
    updateSummary(ArtifactID id, std::optional<NoteSummary> summary,
                  std::optional<std::string> expectedSummaryRevision) override;

    // Meeting captures and analyses (SQLiteStoreMeetings.cpp).
    Task<std::vector<MeetingCaptureArtifact>> captures() override;
    Task<std::vector<MeetingCaptureArtifact>> captures(std::unordered_set<ArtifactID> ids) override;
    Task<void> append(MeetingCaptureArtifact capture) override;
    Task<void> deleteCapture(ArtifactID id) override;
    Task<std::vector<MeetingAnalysisRecord>> analysisRecords() override;
    Task<void> append(MeetingAnalysisRecord record) override;
    Task<void> deleteAnalysis(ArtifactID id) override;

    // Deletion and audio replacement (SQLiteStoreDeletion.cpp). `deleteContent` removes
    // whatever is stored under `id`: a note (row, search row, folder), a capture with its
    // analyses, an analysis; the three `delete…` requirements above all come here.
    Task<void> deleteContent(ArtifactID id);
    Task<void> deleteDictationAndMetadata(UUID id) override;
    Task<void> deleteNoteAndLinkedMetadata(ArtifactID noteID,
                                           std::optional<ArtifactID> meetingCaptureID) override;
    Task<bool> replaceMeetingAudio(MeetingCaptureArtifact expected,
                                   MeetingCaptureArtifact replacement) override;
    Task<std::optional<NoteDocument>>
    replaceNoteAudio(NoteDocument candidate, URL expectedAudioFileURL,
                     std::optional<URL> replacementAudioFileURL,
                     std::optional<ArtifactID> deletingMeetingCaptureID) override;

    // ---- History ----
    // The dictation history (table dictation_history, searched through dictation_history_fts),
    // the day statistics and the user's dictionary terms and snippets.

    Task<std::vector<DictationRecord>> records() override;
    Task<DictationStatistics> statistics(Calendar calendar, Date since) override;
    Task<HistoryPage> page(std::string matching, std::optional<HistoryPageCursor> after,
                           std::int64_t limit) override;
    // Unfiltered pages take their total from `cachedHistoryCount`, counted again whenever the
    // database may have changed since it was counted.
    Task<HistoryRowPage> rowPage(std::string matching, std::optional<HistoryPageCursor> after,
                                 std::int64_t limit) override;
    Task<std::optional<DictationRecord>> record(UUID id) override;
    // Applies `maximumHistoryRecords` after storing the record.
    Task<void> append(DictationRecord record) override;
    Task<void> deleteRecord(UUID id) override;

    // Terms in the order of `canonical` with ASCII letter case ignored.
    Task<std::vector<DictionaryTerm>> terms() override;
    // The lower-case hexadecimal SHA-256 of the payload JSON of `terms()`.
    Task<std::string> revision() override;
    // Stores the term with its text trimmed and `updatedAt` set to now; a term whose text is
    // empty after trimming is not stored (no error).
    Task<void> upsert(DictionaryTerm term) override;
    Task<void> deleteTerm(UUID id) override;

    // Snippets in the order of `trigger` with ASCII letter case ignored.
    Task<std::vector<Snippet>> snippets() override;
    // Saves the validated snippet with `updatedAt` set to now; SnippetError when it is invalid
    // or another snippet has the same trigger phrase.
    Task<void> saveSnippet(Snippet snippet) override;
    Task<void> deleteSnippet(UUID id) override;

private:
    // What the connection had seen when `cachedHistoryCount` was counted: another connection's
    // commit moves the first, any write through this one (whichever operation made it) the
    // second. The count is used only while both are unchanged.
    struct HistoryCountStamp {
        std::int64_t dataVersion = 0;
        std::int64_t totalChanges = 0;
        friend bool operator==(const HistoryCountStamp&, const HistoryCountStamp&) = default;
    };
    HistoryCountStamp historyCountStamp();
    std::int64_t historyTotal();
    std::optional<HistoryCountStamp> cachedHistoryCountStamp_;

public:
    // ---- end History ----

protected:
    // ---- For the feature operations, on the actor's executor only ----

    SQLiteDatabase& database() { return *database_; }
    // The records of column 0 of `sql`'s rows, decoded with the payload rules; the first payload
    // that does not decode fails the whole read.
    template <class T>
    std::vector<T> fetchPayloads(std::string_view sql, const SQLiteValues& values);

    // The total number of history entries, remembered between history pages.
    std::optional<std::int64_t> cachedHistoryCount;

private:
    SerialExecutor executor_;
    std::unique_ptr<SQLiteDatabase> database_;
    std::optional<std::int64_t> maximumHistoryRecords_;
    std::optional<std::int64_t> maximumNotes_;
    std::int64_t maximumMeetingAnalyses_;
};

template <class Work>
Task<std::invoke_result_t<Work&, SQLiteDatabase&>> SQLiteStore::perform(Work work) {
    co_await resumeOn(executor_);
    if (!database_) {
        throw CancellationError(); // shut down
    }
    if constexpr (std::is_void_v<std::invoke_result_t<Work&, SQLiteDatabase&>>) {
        work(*database_);
    } else {
        co_return work(*database_);
    }
}

template <class T>
std::vector<T> SQLiteStore::fetchPayloads(std::string_view sql, const SQLiteValues& values) {
    std::vector<T> records;
    for (const Bytes& payload : database_->queryBlobs(sql, values)) {
        records.push_back(decodePayload<T>(payload));
    }
    return records;
}

} // namespace vell::storage

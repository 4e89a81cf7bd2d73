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
// Threading: every operation runs on the actor's serial executor (`perform` moves there); the
// connection is touched nowhere else. The constructor runs on the caller's thread before the
// actor is shared. Feature operations live in further files of this folder and are written as
// `co_await perform(...)` over the connection.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Protocols/DictionaryStoring.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/Protocols/SnippetStoring.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

namespace vell::storage {

struct SQLiteStoreEnvironment {
    // Where the actor's serial executor runs its jobs; the shared pool when null.
    Executor* target = nullptr;
    // Rows a migration passed over and work a committed transaction could not finish.
    StorageEventLog eventLog = diagnosticsEventLog();
};

class SQLiteStore : public virtual Actor,
                    public HistoryStoring, public DictionaryStoring, public SnippetStoring {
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

    // The payload coders: a fresh, fully configured set of options on every call.
    static JSONEncodingOptions encoder() { return PayloadCoding::encoder(); }
    static JSONDecodingOptions decoder() { return PayloadCoding::decoder(); }

    // The open sequence of the schema (settings, version check, steps, the `snippets` table).
    static void migrate(SQLiteDatabase& database);

    // Runs `work` with the connection on the actor's executor and returns its result.
    template <class Work>
    Task<std::invoke_result_t<Work&, SQLiteDatabase&>> perform(Work work);

    const std::optional<std::int64_t>& maximumHistoryRecords() const {
        return maximumHistoryRecords_;
    }
    const std::optional<std::int64_t>& maximumNotes() const { return maximumNotes_; }
    std::int64_t maximumMeetingAnalyses() const { return maximumMeetingAnalyses_; }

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

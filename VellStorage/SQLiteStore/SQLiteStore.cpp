#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellStorage/SQLiteStore/SQLiteSchema.hpp"
#include "VellStorage/Search/SearchRows.hpp"

#include <algorithm>

namespace vell::storage {

namespace {

std::optional<std::int64_t> atLeastOne(std::optional<std::int64_t> limit) {
    if (!limit) {
        return std::nullopt;
    }
    return std::max<std::int64_t>(*limit, 1);
}

} // namespace

SQLiteStore::SQLiteStore(const std::filesystem::path& databaseURL,
                         std::optional<std::int64_t> maximumHistoryRecords,
                         std::optional<std::int64_t> maximumNotes,
                         std::int64_t maximumMeetingAnalyses, Environment environment)
    : executor_(environment.target != nullptr ? *environment.target : blockingWorkPool()),
      database_(std::make_unique<SQLiteDatabase>(databaseURL, std::move(environment.eventLog))),
      maximumHistoryRecords_(atLeastOne(maximumHistoryRecords)),
      maximumNotes_(atLeastOne(maximumNotes)),
      maximumMeetingAnalyses_(std::max<std::int64_t>(maximumMeetingAnalyses, 1)) {
    migrate(*database_);
    prepareSearchTables(*database_);
    database_->runOpenTimeRepairs();
    database_->mapForReading();
    // Checkpoint the write-ahead log every 8,000 pages (32 MiB) rather than every 1,000: a
    // note's save rewrites the same index and full-text pages again and again, and each
    // checkpoint copies them into the database once however often they changed.
    database_->execute("PRAGMA wal_autocheckpoint = 8000");
}

SQLiteStore::~SQLiteStore() = default;

Task<void> SQLiteStore::shutdown() {
    co_await resumeOn(executor_);
    database_.reset();
}

void SQLiteStore::migrate(SQLiteDatabase& database) {
    migrateSchema(database);
}

} // namespace vell::storage

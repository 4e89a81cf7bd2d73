// The dictation history of the store: every finished dictation is one row of dictation_history
// (the whole record as payload plus the columns lists, search and statistics read) and one row
// of dictation_history_fts with the same id. Every write keeps exactly one search row per
// history row.
//
// Search rows are numbered by creation time in milliseconds (the next free number when two
// dictations share a millisecond), so a search page can be read from the search table alone,
// newest first by row id, without a join.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Diagnostics/VellError.hpp"
#include "VellStorage/History/HistoryRows.hpp"
#include "VellStorage/Search/SearchExpression.hpp"
#include "VellStorage/Search/SearchRows.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>

namespace vell::storage {

namespace {

constexpr std::int64_t largestPage = 200;
// A search total is counted up to here; a search with more matches reports no total.
constexpr std::int64_t searchCountLimit = 1000;

std::int64_t pageSizeFor(std::int64_t limit) {
    return std::max<std::int64_t>(1, std::min(limit, largestPage));
}

// Durations that are negative or not a number are stored as 0.
double storedDuration(double seconds) {
    return (std::isnan(seconds) || seconds < 0) ? 0.0 : seconds;
}

SQLiteValue unixTime(Date date) {
    return SQLiteValue::real(date.timeIntervalSince1970());
}

// The creation time in whole milliseconds since 1970, raised past every number in use.
std::int64_t searchRowID(Date createdAt, SQLiteDatabase& database) {
    const double milliseconds = std::round(createdAt.timeIntervalSince1970() * 1000.0);
    // Beyond ±2^62 ms (about 146 million years) the count could not grow past used numbers.
    constexpr double bound = 4611686018427387904.0;
    if (!(milliseconds > -bound && milliseconds < bound)) {
        throw VellError::storageFailure(
            "A dictation's creation time is out of range.",
            DiagnosticCause::plain(DiagnosticCause::Reason::storageWriteFailed));
    }
    auto candidate = static_cast<std::int64_t>(milliseconds);
    while (database.scalarInt("SELECT COUNT(*) FROM dictation_history_fts WHERE rowid = ?",
                              {SQLiteValue::integer(candidate)}) >= 1) {
        ++candidate;
    }
    return candidate;
}

void insert(const DictationRecord& record, SQLiteDatabase& database, std::string_view conflict) {
    Bytes payload = encodePayload(record);
    const std::string id = record.id.uuidString();
    const std::int64_t wordCount = record.wordCount();
    const double duration = storedDuration(record.audioDuration);
    database.execute(
        "INSERT OR " + std::string(conflict) +
            " INTO dictation_history\n  (id, session_id, created_at, audio_url, payload, "
            "final_transcript, model_id, word_count, audio_duration)\nVALUES (?, ?, ?, ?, ?, ?, "
            "?, ?, ?)",
        {SQLiteValue::text(id), SQLiteValue::text(record.sessionID.description()),
         unixTime(record.createdAt),
         record.audioFileURL ? SQLiteValue::text(record.audioFileURL->absoluteString())
                             : SQLiteValue::null(),
         SQLiteValue::blob(std::move(payload)), SQLiteValue::text(record.finalTranscript),
         SQLiteValue::text(record.modelID), SQLiteValue::integer(wordCount),
         SQLiteValue::real(duration)});
    deleteSearchRows("dictation_history_fts", SQLiteValue::text(id), database);
    const std::int64_t rowID = searchRowID(record.createdAt, database);
    database.execute("INSERT INTO dictation_history_fts\n  (rowid, id, created_at, word_count, "
                     "audio_duration, transcript, model_id)\nVALUES (?, ?, ?, ?, ?, ?, ?)",
                     {SQLiteValue::integer(rowID), SQLiteValue::text(id),
                      unixTime(record.createdAt), SQLiteValue::integer(wordCount),
                      SQLiteValue::real(duration), SQLiteValue::text(record.finalTranscript),
                      SQLiteValue::text(record.modelID)});
}

// Rows strictly after a cursor in (created_at, id) order, with the cursor's time bound twice
// and then its id. Written as a range on created_at with the tie decided inside it, which the
// created_at index can seek to; the plain "earlier, or as early with a smaller id" form makes
// SQLite walk the index from the newest row, and a page deep in a long history then costs
// milliseconds instead of a fraction of one.
// `prefix` qualifies the columns ("h." in a join, empty otherwise).
std::string afterCursor(const std::string& prefix) {
    return prefix + "created_at <= ? AND (" + prefix + "created_at < ? OR " + prefix + "id < ?)";
}

// The number of search rows matching `expression`; none from `searchCountLimit` on.
std::optional<std::int64_t> searchCount(SQLiteDatabase& database, const std::string& expression) {
    const std::int64_t count =
        database.scalarInt("SELECT COUNT(*) FROM (\n  SELECT 1 FROM dictation_history_fts WHERE "
                           "dictation_history_fts MATCH ? LIMIT ?\n)",
                           {SQLiteValue::text(expression), SQLiteValue::integer(searchCountLimit)});
    if (count >= searchCountLimit) {
        return std::nullopt;
    }
    return count;
}

HistoryRowPage makeRowPage(const std::vector<SQLiteHistoryListRow>& rows, std::int64_t pageSize,
                           std::optional<std::int64_t> totalCount) {
    std::vector<std::pair<DictationHistoryRow, std::int64_t>> kept;
    kept.reserve(rows.size());
    for (const SQLiteHistoryListRow& row : rows) {
        const std::optional<UUID> id = UUID::parse(row.id);
        if (!id) {
            continue;
        }
        kept.emplace_back(DictationHistoryRow{.id = *id,
                                              .createdAt = Date::fromUnixTime(row.createdAt),
                                              .finalTranscript = row.finalTranscript,
                                              .wordCount = row.wordCount,
                                              .audioDuration = row.audioDuration},
                          row.sequence);
    }
    HistoryRowPage page;
    page.totalCount = totalCount;
    const auto size = std::min(kept.size(), static_cast<std::size_t>(pageSize));
    for (std::size_t index = 0; index < size; ++index) {
        page.rows.push_back(kept[index].first);
    }
    if (size < kept.size() && size > 0) {
        const auto& [last, sequence] = kept[size - 1];
        page.nextCursor = HistoryPageCursor{last.createdAt, last.id, sequence};
    }
    return page;
}

// Days of `calendar`, remembered as [start, next start) intervals: the start of a day is an
// expensive calendar computation, and 50,000 dictations fall on a few hundred days.
class DayFinder {
public:
    explicit DayFinder(const Calendar& calendar) : calendar_(calendar) {}

    Date startOfDay(Date date) {
        const double seconds = date.timeIntervalSinceReferenceDate();
        auto next = days_.upper_bound(seconds);
        if (next != days_.begin() && seconds < std::prev(next)->second) {
            return Date(std::prev(next)->first);
        }
        const Date start = calendar_.startOfDay(date);
        const std::optional<Date> tomorrow = calendar_.addingDays(1, start);
        if (tomorrow && std::isfinite(start.timeIntervalSinceReferenceDate())) {
            const Date end = calendar_.startOfDay(*tomorrow);
            if (end.timeIntervalSinceReferenceDate() > seconds) {
                days_.emplace(start.timeIntervalSinceReferenceDate(),
                              end.timeIntervalSinceReferenceDate());
            }
        }
        return start;
    }

private:
    const Calendar& calendar_;
    std::map<double, double> days_; // start → start of the next day
};

DictationStatistics sumByDay(const std::vector<SQLiteHistoryAccountingRow>& rows,
                             const Calendar& calendar) {
    DayFinder days(calendar);
    std::map<double, DictationDayStatistics> byDay; // keyed and so ordered by the day's start
    for (const SQLiteHistoryAccountingRow& row : rows) {
        const Date day = days.startOfDay(Date::fromUnixTime(row.createdAt));
        auto [entry, inserted] = byDay.try_emplace(day.timeIntervalSinceReferenceDate());
        if (inserted) {
            entry->second.day = day;
        }
        entry->second.wordCount += row.wordCount;
        entry->second.sessionCount += 1;
        entry->second.audioDuration += storedDuration(row.audioDuration);
    }
    DictationStatistics statistics;
    statistics.days.reserve(byDay.size());
    for (auto& [start, day] : byDay) {
        statistics.days.push_back(day);
    }
    return statistics;
}

} // namespace

SQLiteStore::HistoryCountStamp SQLiteStore::historyCountStamp() {
    return HistoryCountStamp{.dataVersion = database().scalarInt("PRAGMA data_version"),
                             .totalChanges = sqlite3_total_changes64(database().handle())};
}

std::int64_t SQLiteStore::historyTotal() {
    const HistoryCountStamp stamp = historyCountStamp();
    if (!cachedHistoryCount || cachedHistoryCountStamp_ != stamp) {
        cachedHistoryCount = database().scalarInt("SELECT COUNT(*) FROM dictation_history");
        cachedHistoryCountStamp_ = stamp;
    }
    return *cachedHistoryCount;
}

Task<std::vector<DictationRecord>> SQLiteStore::records() {
    return perform([this](SQLiteDatabase&) {
        return fetchPayloads<DictationRecord>(
            "SELECT payload FROM dictation_history ORDER BY created_at DESC", {});
    });
}

Task<DictationStatistics> SQLiteStore::statistics(Calendar calendar, Date since) {
    return perform([calendar = std::move(calendar), since](SQLiteDatabase& database) {
        const std::vector<SQLiteHistoryAccountingRow> rows = queryHistoryAccountingRows(
            database,
            "SELECT created_at, word_count, audio_duration FROM dictation_history WHERE "
            "created_at >= ?",
            {unixTime(since)});
        return sumByDay(rows, calendar);
    });
}

Task<HistoryPage> SQLiteStore::page(std::string matching, std::optional<HistoryPageCursor> after,
                                    std::int64_t limit) {
    return perform([matching = std::move(matching), after = std::move(after),
                    limit](SQLiteDatabase& database) {
        const std::int64_t pageSize = pageSizeFor(limit);
        const std::optional<std::string> expression = ftsSearchExpression(matching);
        std::string join;
        std::vector<std::string> conditions;
        SQLiteValues values;
        if (expression) {
            join = " JOIN dictation_history_fts ON dictation_history_fts.id = h.id";
            conditions.emplace_back("dictation_history_fts MATCH ?");
            values.push_back(SQLiteValue::text(*expression));
        }
        if (after) {
            conditions.emplace_back(afterCursor("h."));
            values.push_back(unixTime(after->createdAt));
            values.push_back(unixTime(after->createdAt));
            values.push_back(SQLiteValue::text(after->id.uuidString()));
        }
        std::string where;
        for (const std::string& condition : conditions) {
            where += where.empty() ? " WHERE " : " AND ";
            where += condition;
        }
        values.push_back(SQLiteValue::integer(pageSize + 1));
        const std::vector<SQLitePayloadRow> rows = database.queryPayloadRows(
            "SELECT h.payload, h.created_at, h.id FROM dictation_history h" + join + where +
                " ORDER BY h.created_at DESC, h.id DESC LIMIT ?",
            values);

        HistoryPage page;
        for (const SQLitePayloadRow& row : rows) {
            page.records.push_back(decodePayload<DictationRecord>(row.payload));
        }
        const bool more = page.records.size() > static_cast<std::size_t>(pageSize);
        if (more) {
            page.records.resize(static_cast<std::size_t>(pageSize));
            page.nextCursor =
                HistoryPageCursor{Date::fromUnixTime(rows[page.records.size() - 1].sortValue),
                                  page.records.back().id, std::nullopt};
        }
        page.totalCount =
            expression ? database.scalarInt("SELECT COUNT(*) FROM dictation_history h" + join +
                                                " WHERE dictation_history_fts MATCH ?",
                                            {SQLiteValue::text(*expression)})
                       : database.scalarInt("SELECT COUNT(*) FROM dictation_history h");
        return page;
    });
}

Task<HistoryRowPage> SQLiteStore::rowPage(std::string matching,
                                          std::optional<HistoryPageCursor> after,
                                          std::int64_t limit) {
    return perform([this, matching = std::move(matching), after = std::move(after),
                    limit](SQLiteDatabase& database) {
        const std::int64_t pageSize = pageSizeFor(limit);
        const std::optional<std::string> expression = ftsSearchExpression(matching);
        if (expression) {
            // The search table carries the list columns and numbers its rows in creation
            // order, so it alone answers the page.
            std::string sql = "SELECT id, created_at, transcript, word_count, audio_duration, "
                              "rowid\nFROM dictation_history_fts\nWHERE dictation_history_fts "
                              "MATCH ?";
            SQLiteValues values{SQLiteValue::text(*expression)};
            if (after && after->sequence) {
                sql += " AND rowid < ?";
                values.push_back(SQLiteValue::integer(*after->sequence));
            }
            sql += "\nORDER BY rowid DESC LIMIT ?";
            values.push_back(SQLiteValue::integer(pageSize + 1));
            const std::vector<SQLiteHistoryListRow> rows =
                queryHistoryListRows(database, sql, values);
            return makeRowPage(rows, pageSize, searchCount(database, *expression));
        }
        std::string where;
        SQLiteValues values;
        if (after) {
            where = " WHERE " + afterCursor("");
            values = {unixTime(after->createdAt), unixTime(after->createdAt),
                      SQLiteValue::text(after->id.uuidString())};
        }
        values.push_back(SQLiteValue::integer(pageSize + 1));
        const std::vector<SQLiteHistoryListRow> rows = queryHistoryListRows(
            database,
            "SELECT id, created_at, final_transcript, word_count, audio_duration, rowid\nFROM "
            "dictation_history" +
                where + "\nORDER BY created_at DESC, id DESC LIMIT ?",
            values);
        return makeRowPage(rows, pageSize, historyTotal());
    });
}

Task<std::optional<DictationRecord>> SQLiteStore::record(UUID id) {
    return perform([id](SQLiteDatabase& database) -> std::optional<DictationRecord> {
        const std::vector<Bytes> payloads =
            database.queryBlobs("SELECT payload FROM dictation_history WHERE id = ? LIMIT 1",
                                {SQLiteValue::text(id.uuidString())});
        if (payloads.empty()) {
            return std::nullopt;
        }
        return decodePayload<DictationRecord>(payloads.front());
    });
}

Task<void> SQLiteStore::append(DictationRecord record) {
    return perform([this, record = std::move(record)](SQLiteDatabase& database) {
        cachedHistoryCount.reset();
        database.transaction([&] {
            insert(record, database, "REPLACE");
            if (maximumHistoryRecords()) {
                database.execute("DELETE FROM dictation_history WHERE id IN (\n  SELECT id FROM "
                                 "dictation_history ORDER BY created_at DESC LIMIT -1 OFFSET ?\n)",
                                 {SQLiteValue::integer(*maximumHistoryRecords())});
                removeOrphanedSearchRows("dictation_history_fts", database);
            }
        });
    });
}

Task<void> SQLiteStore::deleteRecord(UUID id) {
    return perform([this, id](SQLiteDatabase& database) {
        cachedHistoryCount.reset();
        const SQLiteValues key{SQLiteValue::text(id.uuidString())};
        database.freeingTransaction([&] {
            database.execute("DELETE FROM dictation_history WHERE id = ?", key);
            deleteSearchRows("dictation_history_fts", key.front(), database);
        });
    });
}

} // namespace vell::storage

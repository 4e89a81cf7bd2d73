#include "VellCore/Protocols/HistoryStoring.hpp"

#include "VellCore/Protocols/StoragePaging.hpp"

#include <cmath>
#include <map>

namespace vell {

HistoryPage historyPage(const std::vector<DictationRecord>& records, std::string_view matching,
                        const std::optional<HistoryPageCursor>& after, std::int64_t limit,
                        const text::Locale& locale) {
    std::optional<storage_paging::OrderKey> cursor;
    if (after) {
        cursor = storage_paging::OrderKey{after->createdAt, after->id.uuidString()};
    }
    storage_paging::Page<DictationRecord> selected = storage_paging::page(
        records, matching, cursor, limit, locale,
        [](const DictationRecord& record) {
            return storage_paging::OrderKey{record.createdAt, record.id.uuidString()};
        },
        [](const DictationRecord& record, std::string_view query, const text::Locale& locale) {
            return storage_paging::matches({record.finalTranscript, record.modelID}, query, locale);
        });

    HistoryPage page;
    page.totalCount = selected.totalCount;
    page.records = std::move(selected.items);
    if (selected.hasMore) {
        const DictationRecord& last = page.records.back();
        page.nextCursor = HistoryPageCursor{last.createdAt, last.id, std::nullopt};
    }
    return page;
}

DictationStatistics dictationStatistics(const std::vector<DictationRecord>& records,
                                        const Calendar& calendar, Date since) {
    std::map<double, DictationDayStatistics> days; // keyed by the day's start
    for (const DictationRecord& record : records) {
        if (!(record.createdAt >= since)) {
            continue;
        }
        const Date day = calendar.startOfDay(record.createdAt);
        auto [entry, inserted] = days.try_emplace(day.timeIntervalSinceReferenceDate());
        if (inserted) {
            entry->second.day = day;
        }
        entry->second.wordCount += record.wordCount();
        entry->second.sessionCount += 1;
        const double duration = record.audioDuration;
        entry->second.audioDuration += (std::isnan(duration) || duration < 0) ? 0.0 : duration;
    }
    DictationStatistics statistics;
    for (auto& [start, day] : days) {
        statistics.days.push_back(day);
    }
    return statistics;
}

Task<DictationStatistics> HistoryStoring::statistics(Calendar calendar, Date since) {
    co_await resumeOn(executor());
    const std::vector<DictationRecord> all = co_await records();
    co_return dictationStatistics(all, calendar, since);
}

Task<HistoryPage> HistoryStoring::page(std::string matching, std::optional<HistoryPageCursor> after,
                                       std::int64_t limit) {
    co_await resumeOn(executor());
    const std::vector<DictationRecord> all = co_await records();
    co_return historyPage(all, matching, after, limit, text::Locale::current());
}

Task<HistoryRowPage> HistoryStoring::rowPage(std::string matching,
                                             std::optional<HistoryPageCursor> after,
                                             std::int64_t limit) {
    co_await resumeOn(executor());
    const HistoryPage records = co_await page(std::move(matching), std::move(after), limit);
    HistoryRowPage rows;
    rows.rows.reserve(records.records.size());
    for (const DictationRecord& record : records.records) {
        rows.rows.push_back(DictationHistoryRow::of(record));
    }
    rows.totalCount = records.totalCount;
    rows.nextCursor = records.nextCursor;
    co_return rows;
}

Task<std::optional<DictationRecord>> HistoryStoring::record(UUID id) {
    co_await resumeOn(executor());
    std::vector<DictationRecord> all = co_await records();
    for (DictationRecord& candidate : all) {
        if (candidate.id == id) {
            co_return std::optional<DictationRecord>(std::move(candidate));
        }
    }
    co_return std::nullopt;
}

} // namespace vell

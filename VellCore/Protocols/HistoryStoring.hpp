#pragma once

// Where the dictation history is kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error.
//
// The non-pure operations carry defaults written only through the other operations: a small
// store gets lookups, paging and statistics computed in memory from `records()`. A store that
// answers them from queries overrides them; whatever it does, pages stay newest first, a cursor
// names the last item handed out and a page's total covers all pages. The defaults hold no lock:
// a default's read and any write are separate operations, so other calls may run in between.

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/DictationRecord.hpp"
#include "VellCore/Records/DictationStatistics.hpp"
#include "VellCore/Records/HistoryPage.hpp"
#include "VellCore/Text/Locale.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

class HistoryStoring : public virtual Actor {
public:
    // Every stored record.
    virtual Task<std::vector<DictationRecord>> records() = 0;

    // Per-day totals of the records created at or after `since`, the days being those of
    // `calendar` (its time zone decides where a day begins). Default: computed from `records()`.
    virtual Task<DictationStatistics> statistics(Calendar calendar, Date since);

    // One page of the records that match `matching`, newest first, after `after`. Default:
    // computed from `records()` (see `historyPage`), under the user's current locale.
    virtual Task<HistoryPage> page(std::string matching, std::optional<HistoryPageCursor> after,
                                   std::int64_t limit);

    // The same page as light rows, with its total and cursor. Default: from `page`.
    virtual Task<HistoryRowPage>
    rowPage(std::string matching, std::optional<HistoryPageCursor> after, std::int64_t limit);

    // The first record of `records()` with that id; absent when none. Default: from `records()`.
    virtual Task<std::optional<DictationRecord>> record(UUID id);

    // Stores `record`, replacing a stored record with the same id.
    virtual Task<void> append(DictationRecord record) = 0;

    // Removes the record with that id.
    virtual Task<void> deleteRecord(UUID id) = 0;
};

// The in-memory page of the `page` default, over the full list `records`: `matching` trimmed
// of white space and line breaks; an empty query matches all, otherwise a record matches when
// its `finalTranscript` or `modelID` contains it case-insensitively under `locale`. Ordered by
// (`createdAt`, id as upper-case UUID text), greatest first; the page takes max(limit, 1) of
// the records after the cursor (whose `sequence` is not read); the next cursor names the page's
// last record (no sequence) when records were left over.
HistoryPage historyPage(const std::vector<DictationRecord>& records, std::string_view matching,
                        const std::optional<HistoryPageCursor>& after, std::int64_t limit,
                        const text::Locale& locale);

// The statistics of the `statistics` default: the records created at or after `since`,
// grouped by the start of their day in `calendar`; per day the summed word counts, the number
// of records and the summed audio durations (a negative or not-a-number duration counts as 0);
// days earliest first, days without records absent.
DictationStatistics dictationStatistics(const std::vector<DictationRecord>& records,
                                        const Calendar& calendar, Date since);

} // namespace vell

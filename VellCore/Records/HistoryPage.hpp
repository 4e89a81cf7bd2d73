#pragma once

// A page of the dictation history between a store and its caller, and the cursor that says
// where the next page starts. In memory only: no JSON form. Plain values.
//
// A cursor names the last item handed out. History is ordered by (createdAt, id as upper-case
// UUID text), greatest first; the next page holds the items strictly below the cursor's pair,
// so a cursor stays meaningful after its own item is deleted and never repeats it.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Records/DictationRecord.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vell {

struct HistoryPageCursor {
    // `createdAt` and `id` of the record at the position.
    Date createdAt;
    UUID id;
    // The store's own row sequence number of that record, when it keeps one.
    std::optional<std::int64_t> sequence;

    friend bool operator==(const HistoryPageCursor&, const HistoryPageCursor&) = default;
};

// One page of full dictation records.
struct HistoryPage {
    // Newest first.
    std::vector<DictationRecord> records;
    // Records matching the search, over all pages.
    std::int64_t totalCount = 0;
    // Absent on the last page.
    std::optional<HistoryPageCursor> nextCursor;
};

// The light form of one dictation record for history lists; identified by `id`.
struct DictationHistoryRow {
    UUID id;
    Date createdAt;
    std::string finalTranscript;
    std::int64_t wordCount = 0;
    // Copied unchanged, also when negative or not a number.
    double audioDuration = 0;

    // The row of `record`; `wordCount` is the record's word count.
    static DictationHistoryRow of(const DictationRecord& record);

    // All five fields; the text by canonical equivalence, the duration as a number (a NaN
    // equals nothing).
    friend bool operator==(const DictationHistoryRow& a, const DictationHistoryRow& b);
};

// One page of history rows.
struct HistoryRowPage {
    // Newest first.
    std::vector<DictationHistoryRow> rows;
    // Records matching the search over all pages; absent when the producer did not count them.
    std::optional<std::int64_t> totalCount;
    // Absent on the last page.
    std::optional<HistoryPageCursor> nextCursor;
};

} // namespace vell

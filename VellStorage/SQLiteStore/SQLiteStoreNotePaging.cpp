// The notes list: one page of notes, newest update first, optionally filtered by a search text.
// Notes whose meeting is still transcribed live are searched in memory over their merged
// transcript, since their search row holds only what the note folder held before the meeting.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"
#include "VellStorage/Search/LiveMeetingSearch.hpp"
#include "VellStorage/Search/SearchExpression.hpp"

#include <algorithm>

namespace vell::storage {

namespace {

constexpr std::int64_t largestNotePage = 200;

// The notes with a live document that the search finds, as sorted lower-case id texts.
std::vector<std::string> liveMatches(SQLiteDatabase& db, const std::string& expression) {
    const std::vector<NoteDocument> live = note_rows::readNotes(
        db, "SELECT n.payload FROM notes n JOIN meeting_live_documents l ON l.note_id = n.id");
    std::vector<std::string> ids;
    for (const auto& [id, snippets] : LiveMeetingSearch::matches(live, expression)) {
        ids.push_back(id.rawValue.description());
    }
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The search condition and its bindings: the search table for every note without a live
// document, the live matches for the others.
std::string searchCondition(const std::string& expression, const std::vector<std::string>& live,
                            SQLiteValues& bindings) {
    std::string liveClause = "0";
    if (!live.empty()) {
        liveClause = "n.id IN (";
        for (std::size_t i = 0; i < live.size(); ++i) {
            liveClause += i == 0 ? "?" : ",?";
        }
        liveClause += ")";
    }
    bindings.push_back(SQLiteValue::text(expression));
    for (const std::string& id : live) {
        bindings.push_back(SQLiteValue::text(id));
    }
    return "(n.id IN (SELECT id FROM notes_fts WHERE notes_fts MATCH ? AND id NOT IN (SELECT "
           "note_id FROM meeting_live_documents)) OR " +
           liveClause + ")";
}

NotePage notePage(SQLiteDatabase& db, const std::string& matching,
                  const std::optional<NotePageCursor>& after, std::int64_t limit) {
    const std::int64_t pageSize = std::clamp<std::int64_t>(limit, 1, largestNotePage);
    const std::optional<std::string> expression = ftsSearchExpression(matching);

    std::vector<std::string> conditions;
    SQLiteValues bindings;
    std::string countSQL = "SELECT COUNT(*) FROM notes n";
    SQLiteValues countBindings;
    if (expression) {
        const std::vector<std::string> live = liveMatches(db, *expression);
        conditions.push_back(searchCondition(*expression, live, bindings));
        countSQL += " WHERE " + conditions.back();
        countBindings = bindings;
    }
    if (after) {
        conditions.push_back("(n.updated_at < ? OR (n.updated_at = ? AND n.id < ?))");
        bindings.push_back(note_rows::timeValue(after->updatedAt));
        bindings.push_back(note_rows::timeValue(after->updatedAt));
        bindings.push_back(note_rows::idValue(after->id));
    }
    std::string sql = "SELECT n.payload, n.updated_at, n.id FROM notes n";
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += (i == 0 ? " WHERE " : " AND ") + conditions[i];
    }
    sql += " ORDER BY n.updated_at DESC, n.id DESC LIMIT ?";
    bindings.push_back(SQLiteValue::integer(pageSize + 1));

    const std::vector<SQLitePayloadRow> rows = db.queryPayloadRows(sql, bindings);
    NotePage page;
    for (const SQLitePayloadRow& row : rows) {
        page.notes.push_back(
            note_rows::hydrateLiveTranscript(db, readNotePayload(db, row.payload)));
    }
    const bool hasMore = page.notes.size() > static_cast<std::size_t>(pageSize);
    page.notes.resize(std::min(page.notes.size(), static_cast<std::size_t>(pageSize)));
    page.totalCount = db.scalarInt(countSQL, countBindings);
    if (hasMore && !page.notes.empty()) {
        // The row's time, not the document's: a live write raises only the row's.
        page.nextCursor = NotePageCursor{Date::fromUnixTime(rows[page.notes.size() - 1].sortValue),
                                         page.notes.back().id};
    }
    return page;
}

} // namespace

Task<NotePage> SQLiteStore::page(std::string matching, std::optional<NotePageCursor> after,
                                 std::int64_t limit) {
    auto work = [&](SQLiteDatabase& db) { return notePage(db, matching, after, limit); };
    co_return co_await perform(work);
}

} // namespace vell::storage

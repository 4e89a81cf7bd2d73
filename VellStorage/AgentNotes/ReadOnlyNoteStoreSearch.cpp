// Note search for agent applications: one statement over the stored notes' full-text table,
// joined with the in-memory search of the meetings still recording, filtered, sorted and paged by
// offset. A cursor is bound to the request (its fingerprint), to the store that issued it and to
// the note generation, so it never continues a different search or a list that has changed.

#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Notes/AgentNoteRevision.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Whitespace.hpp"
#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"
#include "VellStorage/Search/LiveMeetingSearch.hpp"
#include "VellStorage/Search/SearchExpression.hpp"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <unordered_map>

namespace vell::storage {

namespace {

constexpr std::size_t maximumQueryCharacters = 500;
constexpr std::size_t maximumTitleCharacters = 500;
constexpr std::int64_t maximumCursorOffset = 10'000'000;

constexpr std::string_view selectColumns =
    "SELECT n.id, n.kind, n.title, n.created_at, n.updated_at,\n"
    "       length(n.user_notes) > 0, length(n.transcript) > 0, n.audio_url IS NOT NULL,\n"
    "       ";

// With a query the statement has two levels. The inner one (`page`) matches, filters, sorts and
// pages by the stored notes' full-text score; live notes are left out of that match (their rows
// in the full-text table are not current) and come in through the list of live matches. The
// outer one cuts the fragments of only the rows of the page: the fragment function reads the
// whole text of each row it is given, and running it for every match of a common word cost ten
// times the search itself. The rows, their order and their fragments are those of a single level
// that cuts fragments for every match.
constexpr std::string_view pageSelect = "WITH page AS MATERIALIZED (";
constexpr std::string_view innerColumns =
    "SELECT n.id, n.kind, n.title, n.created_at, n.updated_at,\n"
    "       length(n.user_notes) > 0 AS has_notes, length(n.transcript) > 0 AS has_transcript,\n"
    "       n.audio_url IS NOT NULL AS has_audio, matched.fts_rowid AS fts_rowid,\n"
    "       COALESCE(matched.relevance, -1.0) AS rank\n"
    "FROM notes n";
// The stored notes' full-text match and its score, weighing title, notes, transcript and
// summary 8, 3, 1 and 2.
constexpr std::string_view matchJoin =
    " LEFT JOIN (SELECT rowid AS fts_rowid, id,\n"
    "  bm25(notes_fts, 0.0, 8.0, 3.0, 1.0, 2.0) AS relevance\n"
    "  FROM notes_fts WHERE notes_fts MATCH ?\n"
    "  AND id NOT IN (SELECT note_id FROM meeting_live_documents)) AS matched ON matched.id = n.id";
// The fragment function cannot be called on the empty row of an outer join, so the page's
// stored matches and its live-only matches (no full-text row) are two arms of one compound.
constexpr std::string_view pageFragments =
    ")\nSELECT page.id AS id, page.kind, page.title, page.created_at AS created_at,\n"
    "       page.updated_at AS updated_at, page.has_notes, page.has_transcript, page.has_audio,\n"
    "       snippet(notes_fts, 1, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18),\n"
    "       snippet(notes_fts, 2, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18),\n"
    "       snippet(notes_fts, 3, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18),\n"
    "       snippet(notes_fts, 4, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18),\n"
    "       page.rank AS rank\n"
    "FROM page JOIN notes_fts ON notes_fts.rowid = page.fts_rowid AND notes_fts MATCH ?\n"
    "UNION ALL\n"
    "SELECT page.id, page.kind, page.title, page.created_at, page.updated_at, page.has_notes,\n"
    "       page.has_transcript, page.has_audio, NULL, NULL, NULL, NULL, page.rank\n"
    "FROM page WHERE page.fts_rowid IS NULL";

constexpr std::array<AgentNoteField, 4> snippetFields = {
    AgentNoteField::title, AgentNoteField::userNotes, AgentNoteField::transcript,
    AgentNoteField::summary};

std::string_view orderOf(AgentNoteSort sort) {
    switch (sort) {
    case AgentNoteSort::relevance:
        return "COALESCE(matched.relevance, -1.0) ASC, n.updated_at DESC, n.id DESC";
    case AgentNoteSort::createdDescending:
        return "n.created_at DESC, n.id DESC";
    case AgentNoteSort::updatedDescending:
        break;
    }
    return "n.updated_at DESC, n.id DESC";
}

// The same order over the result columns of the page.
std::string_view pageOrderOf(AgentNoteSort sort) {
    switch (sort) {
    case AgentNoteSort::relevance:
        return "rank ASC, updated_at DESC, id DESC";
    case AgentNoteSort::createdDescending:
        return "created_at DESC, id DESC";
    case AgentNoteSort::updatedDescending:
        break;
    }
    return "updated_at DESC, id DESC";
}

void validate(const AgentNoteSearchRequest& request) {
    if (text::graphemeCount(request.query) > maximumQueryCharacters) {
        throw AgentNoteStoreError::invalidRequest(
            "query must contain no more than 500 characters.");
    }
    if (request.limit < 1 || request.limit > ReadOnlyNoteStore::maximumSearchResults) {
        throw AgentNoteStoreError::invalidRequest("limit must be between 1 and 50.");
    }
    if (request.createdAfter && request.createdBefore &&
        *request.createdAfter > *request.createdBefore) {
        throw AgentNoteStoreError::invalidRequest(
            "created_after must not be later than created_before.");
    }
    if (request.updatedAfter && request.updatedBefore &&
        *request.updatedAfter > *request.updatedBefore) {
        throw AgentNoteStoreError::invalidRequest(
            "updated_after must not be later than updated_before.");
    }
}

std::string dateText(const std::optional<Date>& date) {
    return date ? AgentNoteRevision::timeText(*date) : std::string();
}

std::string hexSHA256(std::string_view bytes) {
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr) !=
        1) {
        throw std::runtime_error("SHA-256 failed");
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned int i = 0; i < length; ++i) {
        text.push_back(digits[digest[i] >> 4]);
        text.push_back(digits[digest[i] & 0x0F]);
    }
    return text;
}

// Everything that decides which notes a search finds and in which order; the page size is
// left out so that a follow-up may ask for a different one.
std::string fingerprint(const AgentNoteSearchRequest& request) {
    const std::array<std::string, 7> texts = {
        std::string(text::trimmingWhitespacesAndNewlines(request.query)),
        request.kind ? std::string(rawValue(*request.kind)) : std::string(),
        dateText(request.createdAfter),
        dateText(request.createdBefore),
        dateText(request.updatedAfter),
        dateText(request.updatedBefore),
        std::string(rawValue(request.sort)),
    };
    std::string joined;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0) {
            joined += '\x1F';
        }
        joined += texts[i];
    }
    return hexSHA256(joined);
}

std::int64_t cursorOffset(const std::optional<std::string>& cursor,
                          const std::string& requestFingerprint, const std::string& sessionID,
                          std::int64_t generation) {
    if (!cursor) {
        return 0;
    }
    const auto decoded = AgentNoteCursorCodec::decode<AgentNoteSearchCursor>(*cursor);
    if (decoded.version != AgentNoteSearchCursor::currentVersion ||
        decoded.fingerprint != requestFingerprint || decoded.sessionID != sessionID ||
        decoded.offset < 0 || decoded.offset > maximumCursorOffset) {
        throw AgentNoteStoreError::invalidCursor();
    }
    if (decoded.noteGeneration != generation) {
        throw AgentNoteStoreError::staleCursor();
    }
    return decoded.offset;
}

struct Statement {
    std::string sql;
    ReadOnlySQLiteValues values;
};

Statement searchStatement(const AgentNoteSearchRequest& request,
                          const std::optional<std::string>& expression,
                          const std::vector<std::string>& liveMatches, std::int64_t offset) {
    Statement statement;
    std::string& sql = statement.sql;
    ReadOnlySQLiteValues& values = statement.values;
    if (expression) {
        sql += pageSelect;
        sql += innerColumns;
    } else {
        sql += selectColumns;
        sql += "'', '', '', ''\nFROM notes n";
    }

    std::vector<std::string> conditions;
    if (expression) {
        sql += matchJoin;
        values.push_back(ReadOnlySQLiteValue::text(*expression));
        std::string liveClause = "0";
        if (!liveMatches.empty()) {
            liveClause = "n.id IN (";
            for (std::size_t i = 0; i < liveMatches.size(); ++i) {
                liveClause += i == 0 ? "?" : ",?";
                values.push_back(ReadOnlySQLiteValue::text(liveMatches[i]));
            }
            liveClause += ")";
        }
        conditions.push_back("(matched.id IS NOT NULL OR " + liveClause + ")");
    }
    if (request.kind) {
        conditions.emplace_back("n.kind = ?");
        values.push_back(ReadOnlySQLiteValue::text(std::string(rawValue(*request.kind))));
    }
    const std::pair<const std::optional<Date>*, const char*> bounds[] = {
        {&request.createdAfter, "n.created_at >= ?"},
        {&request.createdBefore, "n.created_at <= ?"},
        {&request.updatedAfter, "n.updated_at >= ?"},
        {&request.updatedBefore, "n.updated_at <= ?"},
    };
    for (const auto& [date, condition] : bounds) {
        if (*date) {
            conditions.emplace_back(condition);
            values.push_back(ReadOnlySQLiteValue::real((*date)->timeIntervalSince1970()));
        }
    }
    for (std::size_t i = 0; i < conditions.size(); ++i) {
        sql += i == 0 ? " WHERE " : " AND ";
        sql += conditions[i];
    }
    sql += "\nORDER BY ";
    sql += orderOf(request.sort);
    sql += "\nLIMIT ? OFFSET ?";
    values.push_back(ReadOnlySQLiteValue::integer(request.limit + 1));
    values.push_back(ReadOnlySQLiteValue::integer(offset));
    if (expression) {
        sql += pageFragments;
        values.push_back(ReadOnlySQLiteValue::text(*expression));
        sql += "\nORDER BY ";
        sql += pageOrderOf(request.sort);
    }
    return statement;
}

AgentNoteSearchMatch matchOfRow(const ReadOnlySQLiteRow& row) {
    const auto idText = row.text(0);
    const auto id = idText ? UUID::parse(*idText) : std::nullopt;
    const auto kindText = row.text(1);
    const auto kind = kindText ? fromRawValue<NoteKind>(*kindText) : std::nullopt;
    const auto title = row.text(2);
    if (!id || !kind || !title) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    AgentNoteSearchMatch match;
    match.id = ArtifactID{*id};
    match.kind = *kind;
    match.title = std::string(text::graphemePrefix(*title, maximumTitleCharacters));
    match.createdAt = Date::fromUnixTime(row.real(3));
    match.updatedAt = Date::fromUnixTime(row.real(4));
    match.hasUserNotes = row.integer(5) != 0;
    match.hasTranscript = row.integer(6) != 0;
    match.hasAudio = row.integer(7) != 0;
    for (int column = 8; column <= 11; ++column) {
        const auto fragment = row.text(column);
        if (!fragment) {
            continue;
        }
        if (auto text = LiveMeetingSearch::fragmentText(std::string(*fragment))) {
            match.snippets.push_back(
                AgentNoteSnippet{.field = snippetFields[static_cast<std::size_t>(column - 8)],
                                 .text = std::move(*text)});
        }
    }
    return match;
}

} // namespace

AgentNoteSearchPage ReadOnlyNoteStore::search(const AgentNoteSearchRequest& request) {
    checkCancellation();
    validate(request);
    const auto expression = ftsSearchExpression(request.query);
    if (request.sort == AgentNoteSort::relevance && !expression) {
        throw AgentNoteStoreError::invalidRequest(
            "A relevance sort requires a search query. Use updated_desc for recent notes.");
    }
    const std::string requestFingerprint = fingerprint(request);
    const auto generations =
        database_->query("SELECT revision FROM note_generation WHERE id = 1", {},
                         [](const ReadOnlySQLiteRow& row) { return row.integer(0); });
    if (generations.empty()) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    const std::int64_t generation = generations.front();
    const std::int64_t offset =
        cursorOffset(request.cursor, requestFingerprint, cursorSessionID_, generation);

    std::unordered_map<ArtifactID, NoteDocument> live;
    for (NoteDocument& note : liveNotes(std::nullopt)) {
        const ArtifactID id = note.id;
        live.insert_or_assign(id, std::move(note));
    }
    LiveMeetingSearch::Matches liveMatches;
    if (expression) {
        std::vector<NoteDocument> liveList;
        liveList.reserve(live.size());
        for (const auto& [id, note] : live) {
            liveList.push_back(note);
        }
        liveMatches = LiveMeetingSearch::matches(liveList, *expression);
    }
    std::vector<std::string> liveIDs;
    for (const auto& [id, snippets] : liveMatches) {
        liveIDs.push_back(id.rawValue.description());
    }
    std::sort(liveIDs.begin(), liveIDs.end());

    const Statement statement = searchStatement(request, expression, liveIDs, offset);
    auto matches = database_->query(statement.sql, statement.values, &matchOfRow);
    for (AgentNoteSearchMatch& match : matches) {
        const auto found = live.find(match.id);
        if (found == live.end()) {
            continue;
        }
        const auto liveMatch = liveMatches.find(match.id);
        match.snippets =
            liveMatch != liveMatches.end() ? liveMatch->second : std::vector<AgentNoteSnippet>{};
        match.hasUserNotes = !found->second.userNotes().empty();
        match.hasTranscript = !found->second.transcript.empty();
    }

    AgentNoteSearchPage page;
    const auto limit = static_cast<std::size_t>(request.limit);
    if (matches.size() > limit) {
        matches.resize(limit);
        page.nextCursor = AgentNoteCursorCodec::encode(AgentNoteSearchCursor{
            .fingerprint = requestFingerprint,
            .sessionID = cursorSessionID_,
            .noteGeneration = generation,
            .offset = offset + request.limit,
        });
    }
    page.notes = std::move(matches);
    return page;
}

} // namespace vell::storage

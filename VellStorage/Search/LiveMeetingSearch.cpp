#include "VellStorage/Search/LiveMeetingSearch.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellStorage/Database/SQLiteStatement.hpp"

#include <sqlite3.h>

#include <array>
#include <memory>
#include <string>

namespace vell::storage {

namespace {

constexpr std::string_view failureMessage = "Could not search live transcripts.";
constexpr std::string_view hitStart = "\xEE\x80\x80"; // U+E000
constexpr std::string_view hitEnd = "\xEE\x80\x81";   // U+E001

constexpr const char* createTable =
    "CREATE VIRTUAL TABLE live USING fts5(id UNINDEXED, title, user_notes, transcript, summary, "
    "tokenize='unicode61 remove_diacritics 2')";
constexpr const char* insertNote = "INSERT INTO live VALUES (?, ?, ?, ?, ?)";
// Fragments of at most 18 tokens, hits between U+E000 and U+E001, " … " where text was cut.
constexpr const char* selectSnippets =
    "SELECT id, "
    "snippet(live, 1, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18), "
    "snippet(live, 2, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18), "
    "snippet(live, 3, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18), "
    "snippet(live, 4, '\xEE\x80\x80', '\xEE\x80\x81', ' \xE2\x80\xA6 ', 18) "
    "FROM live WHERE live MATCH ?";

constexpr std::array<AgentNoteField, 4> snippetFields = {
    AgentNoteField::title, AgentNoteField::userNotes, AgentNoteField::transcript,
    AgentNoteField::summary};

using Database = SQLiteHandle;
using Statement = SQLiteStatement;

[[noreturn]] void failSearch(int code) {
    const LocalStorageFailure failure(code, "Search failed");
    throw VellError::storageFailure(std::string(failureMessage), classifyFailure(failure));
}

[[noreturn]] void failSearch(sqlite3* db) {
    failSearch(db ? sqlite3_extended_errcode(db) : SQLITE_NOMEM);
}

Statement prepare(sqlite3* db, const char* sql) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) {
        sqlite3_finalize(statement);
        failSearch(db);
    }
    return Statement(statement);
}

void bindText(sqlite3* db, sqlite3_stmt* statement, int index, std::string_view text) {
    if (sqlite3_bind_text64(statement, index, text.data(), text.size(), SQLITE_TRANSIENT,
                            SQLITE_UTF8) != SQLITE_OK) {
        failSearch(db);
    }
}

void stepToDone(sqlite3* db, sqlite3_stmt* statement) {
    if (sqlite3_step(statement) != SQLITE_DONE)
        failSearch(db);
}

std::string columnText(sqlite3_stmt* statement, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement, column));
    return text ? std::string(text,
                              static_cast<std::size_t>(sqlite3_column_bytes(statement, column)))
                : std::string();
}

void eraseAll(std::string& text, std::string_view marker) {
    for (auto at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.erase(at, marker.size());
    }
}

std::vector<AgentNoteSnippet> snippetsOfRow(sqlite3_stmt* statement) {
    std::vector<AgentNoteSnippet> snippets;
    for (int column = 1; column <= 4; ++column) {
        if (sqlite3_column_type(statement, column) == SQLITE_NULL)
            continue;
        auto text = LiveMeetingSearch::fragmentText(columnText(statement, column));
        if (!text)
            continue;
        snippets.push_back(AgentNoteSnippet{
            .field = snippetFields[static_cast<std::size_t>(column - 1)],
            .text = std::move(*text),
        });
    }
    return snippets;
}

} // namespace

LiveMeetingSearch::Matches LiveMeetingSearch::matches(const std::vector<NoteDocument>& notes,
                                                      std::string_view expression) {
    Matches result;
    if (notes.empty())
        return result;

    sqlite3* opened = nullptr;
    const int openCode =
        sqlite3_open_v2(":memory:", &opened, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Database db(opened);
    if (openCode != SQLITE_OK)
        failSearch(db.get());
    sqlite3_extended_result_codes(db.get(), 1);

    {
        Statement create = prepare(db.get(), createTable);
        stepToDone(db.get(), create.get());
    }
    {
        Statement insert = prepare(db.get(), insertNote);
        for (const NoteDocument& note : notes) {
            sqlite3_reset(insert.get());
            const std::string id = note.id.description();
            bindText(db.get(), insert.get(), 1, id);
            bindText(db.get(), insert.get(), 2, note.title);
            bindText(db.get(), insert.get(), 3, note.userNotes());
            bindText(db.get(), insert.get(), 4, note.transcript);
            bindText(db.get(), insert.get(), 5,
                     note.summary ? note.summary->markdown : std::string());
            stepToDone(db.get(), insert.get());
        }
    }
    Statement select = prepare(db.get(), selectSnippets);
    bindText(db.get(), select.get(), 1, expression);
    for (;;) {
        const int code = sqlite3_step(select.get());
        if (code == SQLITE_DONE)
            break;
        if (code != SQLITE_ROW)
            failSearch(db.get());
        const auto id = sqlite3_column_type(select.get(), 0) == SQLITE_NULL
                            ? std::nullopt
                            : UUID::parse(columnText(select.get(), 0));
        if (!id) {
            throw VellError::storageFailure(std::string(failureMessage),
                                            DiagnosticCause(DiagnosticCause::Reason::storageCorrupt,
                                                            DiagnosticCause::Domain::none,
                                                            std::nullopt));
        }
        result.insert_or_assign(ArtifactID{*id}, snippetsOfRow(select.get()));
    }
    return result;
}

std::optional<std::string> LiveMeetingSearch::fragmentText(std::string fragment) {
    if (fragment.find(hitStart) == std::string::npos)
        return std::nullopt;
    eraseAll(fragment, hitStart);
    eraseAll(fragment, hitEnd);
    return std::string(text::graphemePrefix(fragment, maximumSnippetCharacters));
}

} // namespace vell::storage

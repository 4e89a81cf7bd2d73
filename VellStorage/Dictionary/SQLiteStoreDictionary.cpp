// The user's dictionary terms (table dictionary_terms) and snippets (table snippets) in the
// store. Each row holds the whole record as payload plus the column its listing is ordered by.
// Terms may repeat a text; snippet trigger phrases are unique by their match key, checked in
// the same write transaction as the save so that two saves cannot both pass the check.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellCore/Text/Whitespace.hpp"
#include "VellStorage/SummaryWrites/SummaryFileWrites.hpp"

#include <string>
#include <utility>

namespace vell::storage {

namespace {

constexpr std::string_view listTerms =
    "SELECT payload FROM dictionary_terms ORDER BY canonical COLLATE NOCASE ASC";
constexpr std::string_view listSnippets =
    "SELECT payload FROM snippets ORDER BY trigger COLLATE NOCASE ASC";

// The insert-or-replace of a term row; `conflict` is the word after "INSERT OR".
std::string insertTerm(std::string_view conflict) {
    return "INSERT OR " + std::string(conflict) +
           " INTO dictionary_terms (id, canonical, updated_at, payload) VALUES (?, ?, ?, ?)";
}

} // namespace

Task<std::vector<DictionaryTerm>> SQLiteStore::terms() {
    return perform(
        [this](SQLiteDatabase&) { return fetchPayloads<DictionaryTerm>(listTerms, {}); });
}

Task<std::string> SQLiteStore::revision() {
    return perform([this](SQLiteDatabase&) {
        const std::vector<DictionaryTerm> list = fetchPayloads<DictionaryTerm>(listTerms, {});
        // The same SHA-256 in lower-case hexadecimal that marks the summaries the app wrote.
        return SummaryFileWrites::digest(PayloadCoding::encode(list));
    });
}

Task<void> SQLiteStore::upsert(DictionaryTerm term) {
    return perform([term = std::move(term)](SQLiteDatabase& database) {
        const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(term.canonical);
        if (trimmed.empty()) {
            return;
        }
        DictionaryTerm stored = term;
        stored.canonical = std::string(trimmed);
        stored.updatedAt = Date::now();
        database.execute(insertTerm("REPLACE"),
                         {SQLiteValue::text(stored.id.uuidString()),
                          SQLiteValue::text(stored.canonical),
                          SQLiteValue::real(stored.updatedAt.timeIntervalSince1970()),
                          SQLiteValue::blob(encodePayload(stored))});
    });
}

Task<void> SQLiteStore::deleteTerm(UUID id) {
    return perform([id](SQLiteDatabase& database) {
        database.execute("DELETE FROM dictionary_terms WHERE id = ?",
                         {SQLiteValue::text(id.uuidString())});
    });
}

Task<std::vector<Snippet>> SQLiteStore::snippets() {
    return perform([this](SQLiteDatabase&) { return fetchPayloads<Snippet>(listSnippets, {}); });
}

Task<void> SQLiteStore::saveSnippet(Snippet snippet) {
    return perform([this, snippet = std::move(snippet)](SQLiteDatabase& database) {
        Snippet stored = snippet.validated();
        stored.updatedAt = Date::now();
        database.transaction([&] {
            const std::string key = Snippet::matchKey(stored.trigger);
            for (const Snippet& other : fetchPayloads<Snippet>(listSnippets, {})) {
                if (other.id != stored.id && Snippet::matchKey(other.trigger) == key) {
                    throw SnippetError(SnippetError::Case::duplicateTrigger);
                }
            }
            database.execute(
                "INSERT OR REPLACE INTO snippets (id, trigger, updated_at, payload) VALUES (?, "
                "?, ?, ?)",
                {SQLiteValue::text(stored.id.uuidString()), SQLiteValue::text(stored.trigger),
                 SQLiteValue::real(stored.updatedAt.timeIntervalSince1970()),
                 SQLiteValue::blob(encodePayload(stored))});
        });
    });
}

Task<void> SQLiteStore::deleteSnippet(UUID id) {
    return perform([id](SQLiteDatabase& database) {
        database.execute("DELETE FROM snippets WHERE id = ?", {SQLiteValue::text(id.uuidString())});
    });
}

} // namespace vell::storage

#pragma once

// The one rule that turns what a user typed into a search box into an FTS5 MATCH expression,
// for every full-text query of the store and of the helper program's reader. The expression is
// made only of quoted prefix terms joined by AND; terms are the maximal runs of letters and
// numbers, so nothing the user types can form an FTS5 operator, a column filter or an
// unbalanced quote. Case and diacritics are left to the tables' tokenizer (unicode61,
// remove_diacritics 2). Pure; callable from any thread.

#include <optional>
#include <string>
#include <string_view>

namespace vell::storage {

// The phrase a text of separators only searches for: it matches no stored text, so the search
// runs and finds nothing.
inline constexpr std::string_view noMatchExpression = "\"__vell_no_match__\"";

// `"Café"* AND "au"* AND "lait"* AND "2024"*` for "Café-au-lait 2024"; nullopt for a text that
// is empty after trimming (the caller then does not filter at all).
std::optional<std::string> ftsSearchExpression(std::string_view text);

} // namespace vell::storage

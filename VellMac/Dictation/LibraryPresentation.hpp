#pragma once

// The rules of the Dictionary and Snippets pages and their sheets: search, the list section,
// the removal dialog, which sheet is shown, and the sheets' duplicate and validation checks.
// Pure; main thread.

#include "VellCore/Dictation/Snippet.hpp"
#include "VellCore/Records/DictionaryTerm.hpp"
#include "VellCore/Text/Locale.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell {

// Containment as a search box means it: case-, accent- and width-insensitive, the query as
// typed (a blank query finds texts with a blank).
bool standardContains(std::string_view text, std::string_view query);

// What the list section of a library page shows.
struct LibraryListSection {
    // Absent: no header.
    std::optional<std::string> header;
    // Absent when rows are listed.
    std::optional<std::string> emptyTitle;
    std::optional<std::string> emptyMessage;
    friend bool operator==(const LibraryListSection&, const LibraryListSection&) = default;
};

// ---- Dictionary -------------------------------------------------------------------------------

struct DictionaryTermSheetMode {
    // Absent: add.
    std::optional<DictionaryTerm> term;
    static DictionaryTermSheetMode add() { return {}; }
    static DictionaryTermSheetMode edit(DictionaryTerm term) { return {std::move(term)}; }
    bool isAdd() const { return !term.has_value(); }
    // "add" or "edit-" + the term's identifier.
    std::string id() const;
};

std::vector<DictionaryTerm> filteredTerms(const std::vector<DictionaryTerm>& termsForDisplay,
                                          const std::string& searchText);
LibraryListSection dictionaryListSection(bool hasRows, const std::string& searchText);
// "Remove “…”?" or, with nothing pending, "Remove this term?".
std::string termRemovalTitle(const std::optional<DictionaryTerm>& pending);

struct DictionaryTermValidation {
    std::string trimmed;
    std::optional<DictionaryTerm> duplicate;
    bool canSave = false;
    // The notice text, kept also while hidden so its place in the layout stays.
    std::string notice;
};
DictionaryTermValidation validateTerm(const DictionaryTermSheetMode& mode,
                                      const std::vector<DictionaryTerm>& existingTerms,
                                      const std::string& canonical,
                                      const text::Locale& locale = text::Locale::current());

// ---- Snippets ---------------------------------------------------------------------------------

struct SnippetSheetMode {
    std::optional<Snippet> snippet;
    static SnippetSheetMode add() { return {}; }
    static SnippetSheetMode edit(Snippet snippet) { return {std::move(snippet)}; }
    bool isAdd() const { return !snippet.has_value(); }
    std::string id() const;
};

std::vector<Snippet> filteredSnippets(const std::vector<Snippet>& snippets,
                                      const std::string& searchText);
bool snippetsBannerShows(bool bannerDismissed, const std::string& searchText);
LibraryListSection snippetsListSection(bool hasRows, const std::string& searchText,
                                       bool showsBanner);
std::string snippetRemovalTitle(const std::optional<Snippet>& pending);

struct SnippetValidation {
    std::optional<Snippet> duplicate;
    std::optional<std::string> problem;
    bool canSave = false;
};
SnippetValidation validateSnippet(const SnippetSheetMode& mode,
                                  const std::vector<Snippet>& existingSnippets,
                                  const std::string& trigger, const std::string& expansion,
                                  const text::Locale& locale = text::Locale::current());

// The banner's texts.
namespace SnippetsBannerText {
inline constexpr std::string_view title = "Snippets type saved text when you say a phrase";
inline constexpr std::string_view body =
    "Each snippet pairs a phrase with text, like a link or an address. When you dictate the "
    "phrase, Vell One types the text instead.";
inline constexpr std::string_view examplesLabel =
    "For example, when you say my LinkedIn, Vell One types your profile link. When you say "
    "intro email, it types your introduction email.";
struct Example {
    std::string_view phrase;
    std::string_view text;
};
inline constexpr Example examples[] = {
    {"my LinkedIn", "linkedin.com/in/your-name"},
    {"intro email", "Hi, would love to find some time to chat this week…"}};
inline constexpr std::string_view dismissedKey = "snippetsBanner.dismissed";
} // namespace SnippetsBannerText

} // namespace vell

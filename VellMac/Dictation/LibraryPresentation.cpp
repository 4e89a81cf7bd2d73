#include "VellMac/Dictation/LibraryPresentation.hpp"

#include "VellCore/Commands/CommandTextFolding.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>

namespace vell {
namespace {

std::string trimmed(std::string_view text) {
    return std::string(text::trimmingWhitespacesAndNewlines(text));
}

bool hasLetterOrNumber(std::string_view text) {
    for (std::size_t offset = 0; offset < text.size();) {
        const auto decoded = text::decodeScalar(text, offset);
        if (text::isAlphabetic(decoded.scalar) || text::isNumeric(decoded.scalar)) {
            return true;
        }
        offset += decoded.length;
    }
    return false;
}

template <class Item, class Matches>
std::vector<Item> filtered(const std::vector<Item>& items, const std::string& searchText,
                           Matches matches) {
    if (searchText.empty()) {
        return items;
    }
    std::vector<Item> kept;
    std::copy_if(items.begin(), items.end(), std::back_inserter(kept),
                 [&](const Item& item) { return matches(item); });
    return kept;
}

} // namespace

bool standardContains(std::string_view text, std::string_view query) {
    if (query.empty()) {
        return false;
    }
    const std::string foldedQuery = commands_detail::foldedForMatching(query);
    if (foldedQuery.empty()) {
        return false;
    }
    return commands_detail::foldedForMatching(text).find(foldedQuery) != std::string::npos;
}

std::string DictionaryTermSheetMode::id() const {
    return term ? "edit-" + term->id.uuidString() : std::string("add");
}

std::string SnippetSheetMode::id() const {
    return snippet ? "edit-" + snippet->id.uuidString() : std::string("add");
}

std::vector<DictionaryTerm> filteredTerms(const std::vector<DictionaryTerm>& termsForDisplay,
                                          const std::string& searchText) {
    return filtered(termsForDisplay, searchText, [&](const DictionaryTerm& term) {
        return standardContains(term.canonical, searchText);
    });
}

LibraryListSection dictionaryListSection(bool hasRows, const std::string& searchText) {
    LibraryListSection section;
    section.header = searchText.empty() ? "Terms" : "Search results";
    if (hasRows) {
        return section;
    }
    if (!searchText.empty()) {
        section.emptyTitle = "No matching terms";
        section.emptyMessage = "Try a different spelling.";
    } else {
        section.emptyTitle = "No terms yet";
        section.emptyMessage = "Add names and words you want spelled your way.";
    }
    return section;
}

std::string termRemovalTitle(const std::optional<DictionaryTerm>& pending) {
    return pending ? "Remove “" + pending->canonical + "”?" : "Remove this term?";
}

DictionaryTermValidation validateTerm(const DictionaryTermSheetMode& mode,
                                      const std::vector<DictionaryTerm>& existingTerms,
                                      const std::string& canonical, const text::Locale& locale) {
    DictionaryTermValidation result;
    result.trimmed = trimmed(canonical);
    for (const DictionaryTerm& term : existingTerms) {
        if (mode.term && term.id == mode.term->id) {
            continue;
        }
        if (text::localizedCaseInsensitiveCompare(term.canonical, result.trimmed, locale) ==
            std::weak_ordering::equivalent) {
            result.duplicate = term;
            break;
        }
    }
    const std::string& named = result.duplicate ? result.duplicate->canonical : result.trimmed;
    result.notice = "“" + named + "” is already in your Dictionary.";
    if (result.trimmed.empty() || result.duplicate) {
        result.canSave = false;
    } else if (mode.isAdd()) {
        result.canSave = true;
    } else {
        result.canSave = !text::canonicallyEqual(result.trimmed, mode.term->canonical);
    }
    return result;
}

std::vector<Snippet> filteredSnippets(const std::vector<Snippet>& snippets,
                                      const std::string& searchText) {
    return filtered(snippets, searchText, [&](const Snippet& snippet) {
        return standardContains(snippet.trigger, searchText) ||
               standardContains(snippet.expansion, searchText);
    });
}

bool snippetsBannerShows(bool bannerDismissed, const std::string& searchText) {
    return !bannerDismissed && searchText.empty();
}

LibraryListSection snippetsListSection(bool hasRows, const std::string& searchText,
                                       bool showsBanner) {
    LibraryListSection section;
    if (!searchText.empty()) {
        section.header = "Search results";
    }
    if (hasRows) {
        return section;
    }
    if (!searchText.empty()) {
        section.emptyTitle = "No matching snippets";
        section.emptyMessage = "Try a different word.";
    } else {
        section.emptyTitle = "No snippets yet";
        section.emptyMessage = showsBanner
                                   ? "Your snippets appear here."
                                   : "Add a phrase and the text Vell One types when you say it.";
    }
    return section;
}

std::string snippetRemovalTitle(const std::optional<Snippet>& pending) {
    return pending ? "Remove “" + pending->trigger + "”?" : "Remove this snippet?";
}

SnippetValidation validateSnippet(const SnippetSheetMode& mode,
                                  const std::vector<Snippet>& existingSnippets,
                                  const std::string& trigger, const std::string& expansion,
                                  const text::Locale& locale) {
    SnippetValidation result;
    const std::string phrase = trimmed(trigger);
    const std::string text = trimmed(expansion);
    const std::string key = Snippet::matchKey(phrase);
    if (!key.empty()) {
        for (const Snippet& snippet : existingSnippets) {
            if (mode.snippet && snippet.id == mode.snippet->id) {
                continue;
            }
            if (Snippet::matchKey(snippet.trigger) == key) {
                result.duplicate = snippet;
                break;
            }
        }
    }
    if (result.duplicate) {
        result.problem = "“" + result.duplicate->trigger + "” is already a snippet.";
    } else if (std::int64_t(text::graphemeCount(phrase)) > Snippet::triggerCharacterLimit) {
        result.problem = SnippetError(SnippetError::Case::triggerTooLong, locale).what();
    } else if (std::int64_t(text::graphemeCount(text)) > Snippet::expansionCharacterLimit) {
        result.problem = SnippetError(SnippetError::Case::expansionTooLong, locale).what();
    }
    result.canSave = hasLetterOrNumber(phrase) && !text.empty() && !result.problem;
    if (result.canSave && mode.snippet) {
        result.canSave = phrase != mode.snippet->trigger || text != mode.snippet->expansion;
    }
    return result;
}

} // namespace vell

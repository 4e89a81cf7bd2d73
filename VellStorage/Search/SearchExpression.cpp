#include "VellStorage/Search/SearchExpression.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <vector>

namespace vell::storage {

namespace {

// A character (grapheme cluster) is a letter or a number by its first scalar.
bool isTermCharacter(std::string_view character) {
    const char32_t first = text::decodeScalar(character, 0).scalar;
    return text::isAlphabetic(first) || text::isNumeric(first);
}

} // namespace

std::optional<std::string> ftsSearchExpression(std::string_view input) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(input);
    if (trimmed.empty())
        return std::nullopt;

    // Ill-formed bytes read as U+FFFD, a separator, so a term is always well-formed UTF-8.
    std::vector<std::string> terms;
    std::string term;
    text::forEachGrapheme(trimmed, [&](std::string_view character) {
        if (isTermCharacter(character)) {
            term.append(character);
        } else if (!term.empty()) {
            terms.push_back(std::move(term));
            term.clear();
        }
        return true;
    });
    if (!term.empty())
        terms.push_back(std::move(term));
    if (terms.empty())
        return std::string(noMatchExpression);

    std::string expression;
    for (const auto& t : terms) {
        if (!expression.empty())
            expression += " AND ";
        expression += '"';
        expression += t;
        expression += "\"*";
    }
    return expression;
}

} // namespace vell::storage

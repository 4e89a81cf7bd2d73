#include "VellMLXLanguage/Commands/CommandPlainTextReply.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <array>

namespace vell {

namespace {

constexpr std::size_t maximumReplyCharacters = 600;

bool isIdentifierStart(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

bool isIdentifierPart(char c) {
    return isIdentifierStart(c) || (c >= '0' && c <= '9');
}

// An identifier at the very start, optional white space, then "(": a call written as text.
bool readsAsCall(std::string_view text) {
    std::size_t i = 0;
    if (text.empty() || !isIdentifierStart(text[0])) {
        return false;
    }
    while (i < text.size() && isIdentifierPart(text[i])) {
        ++i;
    }
    while (i < text.size()) {
        if (text[i] == '(') {
            return true;
        }
        const auto scalar = text::decodeScalar(text, i);
        if (!text::isWhiteSpace(scalar.scalar)) {
            return false;
        }
        i += scalar.length;
    }
    return false;
}

} // namespace

std::optional<std::string> CommandPlainTextReply::parse(std::string_view answer) {
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(answer);
    if (trimmed.empty() || text::graphemeCount(trimmed) > maximumReplyCharacters) {
        return std::nullopt;
    }
    constexpr std::array<std::string_view, 7> markup = {
        "<|", "<function", "</function", "<param", "<think", "</think", "```"};
    for (const auto marker : markup) {
        if (trimmed.find(marker) != std::string_view::npos) {
            return std::nullopt;
        }
    }
    if (trimmed.front() == '[' || trimmed.front() == '{' || readsAsCall(trimmed)) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

} // namespace vell

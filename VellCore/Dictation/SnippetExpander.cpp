#include "VellCore/Dictation/SnippetExpander.hpp"

#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/Normalization.hpp"
#include "VellCore/Text/UTF8.hpp"

#include <algorithm>
#include <cctype>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace vell {

struct SnippetExpander::Compiled {
    std::unique_ptr<icu::RegexPattern> expression;
    std::unique_ptr<icu::RegexPattern> wholeExpression;
};

namespace {

std::unique_ptr<icu::RegexPattern> compile(const std::string& pattern, uint32_t flags) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), flags, parseError, status));
    if (U_FAILURE(status)) {
        return nullptr;
    }
    return compiled;
}

// Created on first use and kept for the life of the process (static initialisation is
// thread-safe); null if it cannot be compiled.
const icu::RegexPattern* unspacedScripts() {
    static const std::unique_ptr<icu::RegexPattern> pattern =
        compile("^[\\p{Han}\\p{Hiragana}\\p{Katakana}\\p{Thai}\\p{Lao}\\p{Khmer}\\p{Myanmar}]$", 0);
    return pattern.get();
}

// A character that is exactly one code point of a script written without spaces.
bool isUnspacedCharacter(const icu::RegexPattern& pattern, std::string_view character) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(character.data(), static_cast<int32_t>(character.size())));
    std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(text, status));
    return U_SUCCESS(status) && matcher->find(status) && U_SUCCESS(status);
}

// Every character of `word` matches itself: ASCII punctuation and symbols are quoted with a
// backslash; letters, digits and every non-ASCII character are literal in a pattern already.
std::string escaped(std::string_view word) {
    std::string out;
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80 && !std::isalnum(byte)) {
            out += '\\';
        }
        out += c;
    }
    return out;
}

// The guards and the separator class hold no cased character, so case-insensitive matching
// gives them nothing to add; marking them case-sensitive spares the engine closing each of
// these large sets over case in every alternative (ten times faster to compile, twice as fast
// to match) and matches exactly the same text.
constexpr std::string_view leadingGuard = "(?<!(?-i:[\\p{L}\\p{N}\\p{M}]))";
constexpr std::string_view trailingGuard = "(?!(?-i:[\\p{L}\\p{N}\\p{M}]))";
constexpr std::string_view wordSeparator = "(?-i:[\\s\\p{Pd},])+";

struct Kept {
    const Snippet* snippet;
    std::size_t wordCount;
    std::size_t keyLength; // in characters
    std::string normalizedKey;
};

std::vector<Snippet> usableInPriority(const std::vector<Snippet>& snippets) {
    std::vector<const Snippet*> byAge;
    for (const auto& snippet : snippets) {
        byAge.push_back(&snippet);
    }
    std::stable_sort(byAge.begin(), byAge.end(), [](const Snippet* a, const Snippet* b) {
        return a->createdAt < b->createdAt;
    });
    std::vector<Kept> kept;
    std::vector<std::string> keys;
    for (const Snippet* snippet : byAge) {
        std::string key = Snippet::matchKey(snippet->trigger);
        if (key.empty() || std::find(keys.begin(), keys.end(), key) != keys.end()) {
            continue;
        }
        const auto words = static_cast<std::size_t>(std::count(key.begin(), key.end(), ' ')) + 1;
        kept.push_back(Kept{snippet, words, text::graphemeCount(key), text::toNFC(key)});
        keys.push_back(std::move(key));
    }
    std::sort(kept.begin(), kept.end(), [](const Kept& a, const Kept& b) {
        if (a.wordCount != b.wordCount) {
            return a.wordCount > b.wordCount;
        }
        if (a.keyLength != b.keyLength) {
            return a.keyLength > b.keyLength;
        }
        // UTF-8 byte order is code-point order.
        return a.normalizedKey < b.normalizedKey;
    });
    std::vector<Snippet> ordered;
    for (const auto& record : kept) {
        ordered.push_back(*record.snippet);
    }
    return ordered;
}

// Trimmed at both ends of white space, newlines and punctuation (general category P).
std::string_view trimmedUtterance(std::string_view text) {
    const auto trimmable = [](char32_t scalar) {
        return text::isWhitespaceOrNewline(scalar) ||
               (U_GET_GC_MASK(static_cast<UChar32>(scalar)) & U_GC_P_MASK) != 0;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        const text::DecodedScalar decoded = text::decodeScalar(text, start);
        if (!trimmable(decoded.scalar)) {
            break;
        }
        start += decoded.length;
    }
    std::size_t end = text.size();
    while (end > start) {
        std::size_t begin = end - 1;
        while (begin > start && (static_cast<unsigned char>(text[begin]) & 0xC0) == 0x80 &&
               end - begin < 4) {
            --begin;
        }
        const text::DecodedScalar decoded = text::decodeScalar(text, begin);
        if (begin + decoded.length != end) {
            begin = end - 1; // a stray continuation byte reads as one U+FFFD
        }
        if (!trimmable(begin + decoded.length == end ? decoded.scalar
                                                     : text::replacementCharacter)) {
            break;
        }
        end = begin;
    }
    return text.substr(start, end - start);
}

std::string toUTF8(const icu::UnicodeString& text) {
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

std::string SnippetExpander::alternative(std::string_view trigger) {
    const std::vector<std::string_view> words = Snippet::words(trigger);
    std::string joined;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i > 0) {
            joined += wordSeparator;
        }
        joined += escaped(words[i]);
    }
    bool guardStart = true;
    bool guardEnd = true;
    if (const icu::RegexPattern* unspaced = unspacedScripts(); unspaced && !words.empty()) {
        guardStart = !isUnspacedCharacter(*unspaced, text::graphemePrefix(words.front(), 1));
        guardEnd = !isUnspacedCharacter(*unspaced, text::graphemeSuffix(words.back(), 1));
    }
    std::string pattern;
    if (guardStart) {
        pattern += leadingGuard;
    }
    pattern += "(" + joined + ")";
    if (guardEnd) {
        pattern += trailingGuard;
    }
    return pattern;
}

SnippetExpander::SnippetExpander() : SnippetExpander(std::vector<Snippet>{}) {}

SnippetExpander::SnippetExpander(const std::vector<Snippet>& snippets)
    : ordered_(usableInPriority(snippets)) {
    if (ordered_.empty()) {
        return;
    }
    std::string expression;
    std::string wholeExpression;
    for (const auto& snippet : ordered_) {
        const std::string pattern = alternative(snippet.trigger);
        if (!expression.empty()) {
            expression += '|';
            wholeExpression += '|';
        }
        expression += pattern;
        wholeExpression += "\\A(?:" + pattern + ")\\z";
    }
    auto compiled = std::make_shared<Compiled>();
    compiled->expression = compile(expression, UREGEX_CASE_INSENSITIVE);
    compiled->wholeExpression = compile(wholeExpression, UREGEX_CASE_INSENSITIVE);
    compiled_ = std::move(compiled);
}

bool SnippetExpander::hasExpression() const {
    return compiled_ && compiled_->expression;
}

bool SnippetExpander::hasWholeExpression() const {
    return compiled_ && compiled_->wholeExpression;
}

namespace {

// The snippet of the first capture group that took part in the match.
const Snippet* snippetFor(const icu::RegexMatcher& matcher, const std::vector<Snippet>& ordered) {
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        UErrorCode status = U_ZERO_ERROR;
        const int32_t start = matcher.start(static_cast<int32_t>(i + 1), status);
        if (U_SUCCESS(status) && start >= 0) {
            return &ordered[i];
        }
    }
    return nullptr;
}

} // namespace

std::optional<Snippet> SnippetExpander::wholeMatch(std::string_view text) const {
    if (!hasWholeExpression()) {
        return std::nullopt;
    }
    const std::string_view trimmed = trimmedUtterance(text);
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(trimmed.data(), static_cast<int32_t>(trimmed.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->wholeExpression->matcher(input, status));
    if (U_FAILURE(status) || !matcher->find(status) || U_FAILURE(status)) {
        return std::nullopt;
    }
    if (const Snippet* snippet = snippetFor(*matcher, ordered_)) {
        return *snippet;
    }
    return std::nullopt;
}

SnippetExpansion SnippetExpander::expand(std::string_view text) const {
    if (!hasExpression()) {
        return {std::string(text), 0};
    }
    const icu::UnicodeString input = icu::UnicodeString::fromUTF8(
        icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> matcher(compiled_->expression->matcher(input, status));
    if (U_FAILURE(status)) {
        return {std::string(text), 0};
    }
    icu::UnicodeString result;
    int32_t cursor = 0;
    std::int64_t count = 0;
    while (matcher->find(status) && U_SUCCESS(status)) {
        const Snippet* snippet = snippetFor(*matcher, ordered_);
        if (snippet == nullptr) {
            continue;
        }
        const int32_t start = matcher->start(status);
        const int32_t end = matcher->end(status);
        result.append(input, cursor, start - cursor);
        result.append(icu::UnicodeString::fromUTF8(snippet->expansion));
        cursor = end;
        ++count;
    }
    if (count == 0) {
        return {std::string(text), 0};
    }
    result.append(input, cursor, input.length() - cursor);
    return {toUTF8(result), count};
}

} // namespace vell

#include "VellCore/Dictation/Snippet.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/CaseMapping.hpp"
#include "VellCore/Text/CharacterProperties.hpp"
#include "VellCore/Text/Graphemes.hpp"
#include "VellCore/Text/UTF8.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <unicode/locid.h>
#include <unicode/numberformatter.h>

namespace vell {
namespace {

// The limit with the locale's digit grouping; plain digits if ICU cannot format it.
std::string groupedNumber(std::int64_t value, const text::Locale& locale) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Locale icuLocale = icu::Locale::createCanonical(locale.identifier().c_str());
    const auto formatted =
        icu::number::NumberFormatter::withLocale(icuLocale).formatInt(value, status);
    std::string result;
    if (U_SUCCESS(status)) {
        formatted.toString(status).toUTF8String(result);
    }
    return U_SUCCESS(status) && !result.empty() ? result : std::to_string(value);
}

std::string snippetErrorText(SnippetError::Case errorCase, const text::Locale& locale) {
    using C = SnippetError::Case;
    switch (errorCase) {
    case C::emptyTrigger:
        return "Enter a phrase to say.";
    case C::triggerTooLong:
        return "Use " + std::to_string(Snippet::triggerCharacterLimit) +
               " characters or fewer for the phrase.";
    case C::emptyExpansion:
        return "Enter the text to type.";
    case C::expansionTooLong:
        return "Use " + groupedNumber(Snippet::expansionCharacterLimit, locale) +
               " characters or fewer for the text.";
    case C::duplicateTrigger:
        break;
    }
    return "Another snippet already uses this phrase.";
}

bool isSeparator(std::string_view character) {
    const char32_t first = text::decodeScalar(character, 0).scalar;
    if (text::isWhiteSpace(first) || character == ",") {
        return true;
    }
    for (const char32_t scalar : text::ScalarView(character)) {
        if (!text::isDashPunctuation(scalar)) {
            return false;
        }
    }
    return true;
}

bool hasLetterOrNumber(std::string_view text) {
    for (const char32_t scalar : text::ScalarView(text)) {
        if (text::isAlphabetic(scalar) || text::isNumeric(scalar)) {
            return true;
        }
    }
    return false;
}

} // namespace

SnippetError::SnippetError(Case errorCase, const text::Locale& locale)
    : Error(snippetErrorText(errorCase, locale)), case_(errorCase) {}

Snippet Snippet::make(UUID id, std::string trigger, std::string expansion, Date createdAt,
                      std::optional<Date> updatedAt) {
    return Snippet{id, std::move(trigger), std::move(expansion), createdAt,
                   updatedAt.value_or(createdAt)};
}

Snippet Snippet::validated(const text::Locale& locale) const {
    Snippet copy = *this;
    copy.trigger = std::string(text::trimmingWhitespacesAndNewlines(trigger));
    copy.expansion = std::string(text::trimmingWhitespacesAndNewlines(expansion));
    if (!hasLetterOrNumber(copy.trigger)) {
        throw SnippetError(SnippetError::Case::emptyTrigger, locale);
    }
    if (static_cast<std::int64_t>(text::graphemeCount(copy.trigger)) > triggerCharacterLimit) {
        throw SnippetError(SnippetError::Case::triggerTooLong, locale);
    }
    if (copy.expansion.empty()) {
        throw SnippetError(SnippetError::Case::emptyExpansion, locale);
    }
    if (static_cast<std::int64_t>(text::graphemeCount(copy.expansion)) > expansionCharacterLimit) {
        throw SnippetError(SnippetError::Case::expansionTooLong, locale);
    }
    return copy;
}

std::vector<std::string_view> Snippet::words(std::string_view phrase) {
    std::vector<std::string_view> result;
    std::size_t start = 0;
    std::size_t end = 0; // start == end: no word open
    text::forEachGrapheme(phrase, [&](std::string_view character) {
        const auto offset = static_cast<std::size_t>(character.data() - phrase.data());
        if (isSeparator(character)) {
            if (end > start) {
                result.push_back(phrase.substr(start, end - start));
            }
            start = end = offset + character.size();
        } else {
            end = offset + character.size();
        }
        return true;
    });
    if (end > start) {
        result.push_back(phrase.substr(start, end - start));
    }
    return result;
}

std::string Snippet::matchKey(std::string_view phrase) {
    std::string key;
    for (const auto word : words(phrase)) {
        if (!key.empty()) {
            key += ' ';
        }
        key += text::caseFolded(word);
    }
    return key;
}

bool operator==(const Snippet& a, const Snippet& b) {
    return a.id == b.id && equalValues(a.trigger, b.trigger) &&
           equalValues(a.expansion, b.expansion) && a.createdAt == b.createdAt &&
           a.updatedAt == b.updatedAt;
}

void encode(JSONEncoder& encoder, const Snippet& snippet) {
    encoder.field("id", snippet.id);
    encoder.field("trigger", snippet.trigger);
    encoder.field("expansion", snippet.expansion);
    encoder.field("createdAt", snippet.createdAt);
    encoder.field("updatedAt", snippet.updatedAt);
}

void decode(const JSONDecoder& decoder, Snippet& snippet) {
    decoder.field("id", snippet.id);
    decoder.field("trigger", snippet.trigger);
    decoder.field("expansion", snippet.expansion);
    decoder.field("createdAt", snippet.createdAt);
    decoder.field("updatedAt", snippet.updatedAt);
}

} // namespace vell

std::size_t std::hash<vell::Snippet>::operator()(const vell::Snippet& snippet) const noexcept {
    return vell::hashValues(snippet.id, snippet.trigger, snippet.expansion, snippet.createdAt,
                            snippet.updatedAt);
}

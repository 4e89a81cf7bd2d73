#pragma once

// Case-insensitive substring search under an injected locale (the app model passes the user's
// current locale). Only case is ignored, by the locale's case rules: accents, character widths
// and other marks must match as they are, so "e" does not find "é" and "A" does not find "Ａ".
// Canonically equivalent spellings match each other. A match always covers whole characters
// (grapheme clusters): "e" does not match the "e" inside "e" + U+0301, and "s" does not match
// half of "ß" (while "ss" does match "ß").
//
// An empty query matches nothing; callers that treat an empty query as "everything" say so.
// Ill-formed UTF-8 reads as U+FFFD (see UTF8.hpp). Pure functions, callable from any thread.

#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace vell::text {

// A range of UTF-8 byte offsets [begin, end) into a text.
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// The first match of `query` in `text`, or nothing.
std::optional<TextRange>
localizedCaseInsensitiveRange(std::string_view text, std::string_view query, const Locale& locale);

inline bool localizedCaseInsensitiveContains(std::string_view text, std::string_view query,
                                             const Locale& locale) {
    return localizedCaseInsensitiveRange(text, query, locale).has_value();
}

} // namespace vell::text

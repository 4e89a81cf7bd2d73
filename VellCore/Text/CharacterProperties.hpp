#pragma once

// Properties of single Unicode scalars, from the Unicode character database that ICU ships.
// Pure functions, callable from any thread.

namespace vell::text {

// The Unicode White_Space property: U+0009–000D, U+0020, U+0085, U+00A0, U+1680, U+2000–200A,
// U+2028, U+2029, U+202F, U+205F, U+3000. Not U+200B ZERO WIDTH SPACE.
bool isWhiteSpace(char32_t scalar) noexcept;

// "White space and newlines": general categories Zs, Zl and Zp, plus U+0009–000D and U+0085.
bool isWhitespaceOrNewline(char32_t scalar) noexcept;

// Letters, marks and numbers (general categories L*, M* and N*).
bool isAlphanumeric(char32_t scalar) noexcept;
// The Unicode Alphabetic property (letters, letter numbers and some marks).
bool isAlphabetic(char32_t scalar) noexcept;
// Any number: general categories Nd, Nl and No.
bool isNumeric(char32_t scalar) noexcept;
// Dash punctuation (general category Pd: hyphen-minus, hyphen, en and em dash, ...).
bool isDashPunctuation(char32_t scalar) noexcept;

} // namespace vell::text

#pragma once

// Trimming and word splitting with the two white-space sets of CharacterProperties.hpp.
// Results are views into the argument. Pure functions, callable from any thread.

#include <string_view>
#include <vector>

namespace vell::text {

// Removes leading and trailing scalars with the Unicode White_Space property.
std::string_view trimmingWhiteSpace(std::string_view text);
// Removes leading and trailing "white space and newlines" (Z*, U+0009–000D, U+0085).
std::string_view trimmingWhitespacesAndNewlines(std::string_view text);

// The words of `text`: maximal runs of characters (grapheme clusters) whose first scalar is not
// White_Space. Separators are dropped; no word is empty. Punctuation and symbols stay in words.
std::vector<std::string_view> splitWords(std::string_view text);

} // namespace vell::text

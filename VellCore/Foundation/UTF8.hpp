#pragma once

#include <cstddef>
#include <string_view>

namespace vell {

// Length of the well-formed UTF-8 sequence starting at `text[index]`, or 0 when it is
// ill-formed (stray continuation bytes, truncation, overlong forms, surrogates and values above
// U+10FFFF). `index` must be inside `text`.
std::size_t utf8SequenceLength(std::string_view text, std::size_t index);

bool isValidUTF8(std::string_view text);

} // namespace vell

#pragma once

// Extended grapheme clusters: the user-perceived characters that character counts, limits and
// cuts are measured in ("e" + U+0301, a flag, a family emoji joined by U+200D and a carriage
// return followed by a line feed are one character each).
//
// Ill-formed UTF-8 reads as U+FFFD (see UTF8.hpp): each ill-formed sequence is one character.
// Pure functions, callable from any thread.

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vell::text {

std::size_t graphemeCount(std::string_view text);

// The first `count` characters of `text` (all of it when it has fewer), as a view into it.
std::string_view graphemePrefix(std::string_view text, std::size_t count);
// The last `count` characters of `text` (all of it when it has fewer), as a view into it.
std::string_view graphemeSuffix(std::string_view text, std::size_t count);

// The characters of `text` in order, as views into it.
std::vector<std::string_view> graphemes(std::string_view text);

namespace detail {
void forEachGrapheme(std::string_view text, bool (*visit)(void*, std::string_view), void* context);
}

// Calls `visit(character)` for each character of `text` in order, without collecting them;
// stops early when `visit` returns false.
template <typename Visit> void forEachGrapheme(std::string_view text, Visit&& visit) {
    using Callable = std::remove_reference_t<Visit>;
    detail::forEachGrapheme(
        text,
        [](void* context, std::string_view character) -> bool {
            return (*static_cast<Callable*>(context))(character);
        },
        const_cast<void*>(static_cast<const void*>(&visit)));
}

} // namespace vell::text

#pragma once

// Private to the record sources of VellCore/Dictation and VellCore/Records: lookups in the
// (value, raw text) tables that enumerations with text raw values keep.

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>

namespace vell::records_detail {

template <class E, std::size_t N>
std::string_view rawValueIn(const std::pair<E, std::string_view> (&table)[N], E value) {
    for (const auto& [candidate, text] : table) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <class E, std::size_t N>
std::optional<E> valueIn(const std::pair<E, std::string_view> (&table)[N], std::string_view text) {
    for (const auto& [candidate, name] : table) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace vell::records_detail

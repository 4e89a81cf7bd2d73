#pragma once

// Private to VellCore/Calendar: hashing and equality pieces shared by the calendar records'
// source files. Only .cpp files of this folder include it.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell::calendar_detail {

// Mixes `value` into `seed` (the 64-bit variant of the usual golden-ratio combine).
inline void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9E3779B97F4A7C15ull + (seed << 6) + (seed >> 2);
}

inline void combineText(std::size_t& seed, std::string_view text) noexcept {
    combine(seed, text::canonicalHash(text));
}

// Absent contributes 0; present contributes 1 and then the value, so that an absent value and
// a present one with a zero hash differ.
template <class T, class Hash>
void combineOptional(std::size_t& seed, const std::optional<T>& value, Hash hash) noexcept {
    combine(seed, value ? 1u : 0u);
    if (value) {
        combine(seed, hash(*value));
    }
}

inline void combineOptionalText(std::size_t& seed, const std::optional<std::string>& text) noexcept {
    combineOptional(seed, text, [](const std::string& t) { return text::canonicalHash(t); });
}

inline void combineOptionalDate(std::size_t& seed, const std::optional<Date>& date) noexcept {
    combineOptional(seed, date, std::hash<Date>{});
}

inline bool textEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || text::canonicallyEqual(*a, *b);
}

} // namespace vell::calendar_detail

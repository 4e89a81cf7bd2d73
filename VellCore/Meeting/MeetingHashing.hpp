#pragma once

// Hash combining for the meeting records: every record feeds its fields in declaration order,
// optionals with a presence marker, lists with their length, texts through their canonical
// hash (so canonically equivalent texts hash alike) and doubles with -0 folded onto +0.
// Header-only and light; pure functions, callable from any thread.

#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

namespace vell::meeting_hash {

inline void combine(std::size_t& seed, std::size_t value) noexcept {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

inline std::size_t ofDouble(double value) noexcept {
    return std::hash<double>{}(value == 0.0 ? 0.0 : value);
}

inline std::size_t ofText(const std::string& value) {
    return text::canonicalHash(value);
}

template <class T> std::size_t of(const T& value);
template <class T> std::size_t of(const std::optional<T>& value);
template <class T> std::size_t of(const std::vector<T>& values);

// Any value with a std::hash, or one of the overloads above.
template <class T> std::size_t of(const T& value) {
    if constexpr (std::is_same_v<T, double>) {
        return ofDouble(value);
    } else if constexpr (std::is_same_v<T, float>) {
        return ofDouble(static_cast<double>(value));
    } else if constexpr (std::is_same_v<T, std::string>) {
        return ofText(value);
    } else {
        return std::hash<T>{}(value);
    }
}

template <class T> std::size_t of(const std::optional<T>& value) {
    std::size_t seed = value ? 1 : 0;
    if (value) {
        combine(seed, of(*value));
    }
    return seed;
}

template <class T> std::size_t of(const std::vector<T>& values) {
    std::size_t seed = values.size();
    for (const auto& value : values) {
        combine(seed, of(value));
    }
    return seed;
}

// Folds every argument into one hash, in order.
template <class... T> std::size_t fields(const T&... values) {
    std::size_t seed = 0;
    (combine(seed, of(values)), ...);
    return seed;
}

} // namespace vell::meeting_hash

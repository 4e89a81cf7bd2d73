#pragma once

// Equality and hashing helpers shared by the record types of this folder and of
// VellCore/Dictation: texts by canonical equivalence, doubles with -0 folded onto 0, optionals
// as a presence mark followed by the value, lists as their count followed by the elements.
// Header-only; hash results are not stable across runs, never persist them.

#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace vell::records_detail {

class ValueHasher {
public:
    ValueHasher& add(std::size_t value) {
        state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        return *this;
    }
    ValueHasher& text(std::string_view value) { return add(text::canonicalHash(value)); }
    ValueHasher& real(double value) { return add(std::hash<double>{}(value == 0.0 ? 0.0 : value)); }
    template <class T> ValueHasher& value(const T& value) { return add(std::hash<T>{}(value)); }

    template <class T> ValueHasher& optional(const std::optional<T>& value) {
        if (!value) {
            return add(0);
        }
        add(1);
        return one(*value);
    }
    template <class T> ValueHasher& list(const std::vector<T>& values) {
        add(values.size());
        for (const auto& value : values) {
            one(value);
        }
        return *this;
    }

    std::size_t result() const { return state_; }

private:
    template <class T> struct IsVector : std::false_type {};
    template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};

    template <class T> ValueHasher& one(const T& value) {
        if constexpr (IsVector<T>::value) {
            return list(value);
        } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
            return text(value);
        } else if constexpr (std::is_floating_point_v<T>) {
            return real(value);
        } else {
            return this->value(value);
        }
    }

    std::size_t state_ = 0;
};

inline bool textsEqual(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!text::canonicallyEqual(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

inline bool textsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || text::canonicallyEqual(*a, *b);
}

inline bool textsEqual(const std::optional<std::vector<std::string>>& a,
                       const std::optional<std::vector<std::string>>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || textsEqual(*a, *b);
}

} // namespace vell::records_detail

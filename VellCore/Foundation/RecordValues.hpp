#pragma once

// Equality and hashing of record fields, one rule for every record:
// - texts by canonical equivalence (composed and decomposed spellings are equal), hashed
//   through their canonical hash;
// - floating-point values by value, with -0 and +0 alike;
// - optionals: both absent, or both present and equal; hashed as a presence mark (0 or 1)
//   followed by the value;
// - lists and maps: same length and pairwise equal elements; hashed as the count followed by
//   the elements;
// - anything else through its own `==` and `std::hash`.
// A record spells its equality and hash field by field, in the order its definition gives:
//
//     bool operator==(const NoteMoment& a, const NoteMoment& b) {
//         return equalValues(a.paragraph, b.paragraph) && equalValues(a.seconds, b.seconds) &&
//                equalValues(a.text, b.text);
//     }
//     std::size_t hash(const NoteMoment& m) { return hashValues(m.paragraph, m.seconds, m.text); }
//
// `ValueHasher` is the step-by-step form for hashes with conditional parts. Hash values are
// not stable across runs: never persist them. Everything here is pure.

#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell {

namespace record_values_detail {
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsSequence : std::false_type {};
template <class T, class A> struct IsSequence<std::vector<T, A>> : std::true_type {};
template <class K, class V, class C, class A>
struct IsSequence<std::map<K, V, C, A>> : std::true_type {};
template <class T> struct IsPair : std::false_type {};
template <class A, class B> struct IsPair<std::pair<A, B>> : std::true_type {};
template <class T> inline constexpr bool isText = std::is_convertible_v<const T&, std::string_view>;
} // namespace record_values_detail

template <class T> bool equalValues(const T& a, const T& b) {
    using namespace record_values_detail;
    if constexpr (isText<T>) {
        return text::canonicallyEqual(std::string_view(a), std::string_view(b));
    } else if constexpr (std::is_floating_point_v<T>) {
        return a == b;
    } else if constexpr (IsOptional<T>::value) {
        return a.has_value() == b.has_value() && (!a || equalValues(*a, *b));
    } else if constexpr (IsPair<T>::value) {
        return equalValues(a.first, b.first) && equalValues(a.second, b.second);
    } else if constexpr (IsSequence<T>::value) {
        if (a.size() != b.size()) {
            return false;
        }
        auto j = b.begin();
        for (auto i = a.begin(); i != a.end(); ++i, ++j) {
            if (!equalValues(*i, *j)) {
                return false;
            }
        }
        return true;
    } else {
        return a == b;
    }
}

class ValueHasher {
public:
    ValueHasher& combine(std::size_t value) {
        state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        return *this;
    }

    template <class T> ValueHasher& add(const T& value) {
        using namespace record_values_detail;
        if constexpr (isText<T>) {
            return combine(text::canonicalHash(std::string_view(value)));
        } else if constexpr (std::is_floating_point_v<T>) {
            return combine(std::hash<T>{}(value == T(0) ? T(0) : value));
        } else if constexpr (IsOptional<T>::value) {
            combine(value ? 1 : 0);
            return value ? add(*value) : *this;
        } else if constexpr (IsPair<T>::value) {
            return add(value.first).add(value.second);
        } else if constexpr (IsSequence<T>::value) {
            combine(value.size());
            for (const auto& element : value) {
                add(element);
            }
            return *this;
        } else {
            return combine(std::hash<T>{}(value));
        }
    }

    template <class... T> ValueHasher& addAll(const T&... values) {
        (add(values), ...);
        return *this;
    }

    std::size_t result() const { return state_; }

private:
    std::size_t state_ = 0;
};

template <class... T> std::size_t hashValues(const T&... values) {
    return ValueHasher().addAll(values...).result();
}

} // namespace vell

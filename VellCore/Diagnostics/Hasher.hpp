#pragma once

#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

// Feeds a record's fields, in order, into one hash value, so that a record's hash agrees with
// its equality: texts go in through their canonical hash, floating-point zeros of either sign
// alike, optionals as a presence marker followed by the value, lists as their count followed by
// the elements. Not stable across runs; never persist it. A plain value for one thread.
class Hasher {
public:
    void combine(std::size_t value) {
        // 64-bit golden-ratio mixing, order-sensitive.
        state_ ^= value + 0x9e3779b97f4a7c15ull + (state_ << 6) + (state_ >> 2);
    }

    template <class T> void add(const T& value) { combine(std::hash<T>{}(value)); }

    void addText(std::string_view text) { combine(text::canonicalHash(text)); }
    void addDouble(double value) { combine(std::hash<double>{}(value == 0.0 ? 0.0 : value)); }
    void addInt(std::int64_t value) { combine(std::hash<std::int64_t>{}(value)); }
    void addBool(bool value) { combine(value ? 1 : 0); }
    void addMarker(bool present) { combine(present ? 1 : 0); }

    // A presence marker, then `addValue(value)` when present.
    template <class T, class F> void addOptional(const std::optional<T>& value, F addValue) {
        addMarker(value.has_value());
        if (value) {
            addValue(*value);
        }
    }
    template <class T> void addOptional(const std::optional<T>& value) {
        addOptional(value, [this](const T& v) { add(v); });
    }

    // The element count, then each element through `addElement`.
    template <class List, class F> void addList(const List& list, F addElement) {
        combine(list.size());
        for (const auto& element : list) {
            addElement(element);
        }
    }
    template <class List> void addList(const List& list) {
        addList(list, [this](const auto& element) { add(element); });
    }

    std::size_t value() const { return static_cast<std::size_t>(state_); }

private:
    std::uint64_t state_ = 0xcbf29ce484222325ull;
};

} // namespace vell

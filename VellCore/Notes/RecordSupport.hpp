#pragma once

// Equality and hashing helpers shared by the note records.
//
// `RecordHasher` feeds the fields of a record, in declaration order, into one hash value that
// agrees with the record's equality: texts through their canonical hash (so composed and decomposed
// forms hash alike), doubles with -0 folded onto 0, and optionals as a presence mark followed by
// the value. Header-only and allocation-free; the result is not stable across runs, never persist
// it.

#include "VellCore/Text/Normalization.hpp"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vell::notes_detail {

// Both absent, or both present and canonically equivalent.
inline bool textsEqual(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return a.has_value() == b.has_value() && (!a || text::canonicallyEqual(*a, *b));
}

class RecordHasher {
public:
    RecordHasher& add(std::size_t value) {
        // Boost's mixing step with the 64-bit golden-ratio constant.
        state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        return *this;
    }
    RecordHasher& addText(std::string_view text) { return add(text::canonicalHash(text)); }
    RecordHasher& addDouble(double value) {
        return add(std::hash<double>{}(value == 0.0 ? 0.0 : value));
    }
    template <class T> RecordHasher& addValue(const T& value) { return add(std::hash<T>{}(value)); }

    // Absent: the mark 0; present: the mark 1 followed by what `addPresent` feeds.
    template <class T, class AddPresent>
    RecordHasher& addOptional(const std::optional<T>& value, AddPresent addPresent) {
        if (!value) {
            return add(0);
        }
        add(1);
        addPresent(*this, *value);
        return *this;
    }
    template <class T> RecordHasher& addOptionalValue(const std::optional<T>& value) {
        return addOptional(value, [](RecordHasher& h, const T& v) { h.addValue(v); });
    }
    RecordHasher& addOptionalText(const std::optional<std::string>& value) {
        return addOptional(value, [](RecordHasher& h, const std::string& v) { h.addText(v); });
    }

    // The element count, then each element as `addElement` feeds it.
    template <class T, class AddElement>
    RecordHasher& addList(const std::vector<T>& values, AddElement addElement) {
        add(values.size());
        for (const auto& value : values) {
            addElement(*this, value);
        }
        return *this;
    }
    template <class T> RecordHasher& addValues(const std::vector<T>& values) {
        return addList(values, [](RecordHasher& h, const T& v) { h.addValue(v); });
    }

    std::size_t value() const { return state_; }

private:
    std::size_t state_ = 0;
};

} // namespace vell::notes_detail

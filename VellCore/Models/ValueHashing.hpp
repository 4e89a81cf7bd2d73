#pragma once

// Private to the record sources of VellCore/Models, VellCore/Commands, VellCore/Launcher and
// VellCore/Housekeeping: hashing consistent with the exact equality these records use (texts
// by their bytes, doubles by value with -0 folded onto 0), and lookups in the (value, raw text)
// tables of their enumerations. Hash results are not stable across runs; never persist them.

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace vell::catalog_detail {

class Hasher {
public:
    Hasher& add(std::size_t value) {
        state_ ^= value + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2);
        return *this;
    }
    Hasher& real(double value) { return add(std::hash<double>{}(value == 0.0 ? 0.0 : value)); }
    template <class T> Hasher& operator()(const T& value) {
        if constexpr (std::is_floating_point_v<T>) {
            return real(value);
        } else if constexpr (std::is_enum_v<T>) {
            return add(static_cast<std::size_t>(value));
        } else {
            return add(std::hash<T>{}(value));
        }
    }
    template <class T> Hasher& operator()(const std::optional<T>& value) {
        if (!value) {
            return add(0);
        }
        add(1);
        return (*this)(*value);
    }
    template <class T> Hasher& operator()(const std::vector<T>& values) {
        add(values.size());
        for (const auto& value : values) {
            (*this)(value);
        }
        return *this;
    }
    template <class K, class V> Hasher& operator()(const std::map<K, V>& values) {
        add(values.size());
        for (const auto& [key, value] : values) {
            (*this)(key);
            (*this)(value);
        }
        return *this;
    }
    template <class First, class... Rest> Hasher& all(const First& first, const Rest&... rest) {
        (*this)(first);
        ((*this)(rest), ...);
        return *this;
    }

    std::size_t result() const { return state_; }

private:
    std::size_t state_ = 0;
};

template <class... T> std::size_t hashAll(const T&... values) {
    return Hasher().all(values...).result();
}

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

} // namespace vell::catalog_detail

#pragma once

// Enumerations with text raw values, declared once.
//
// An enumeration lists its cases' texts in a `RawValues` specialisation next to it, in the
// order of its cases:
//
//     enum class NoteKind { voiceNote, meeting };
//     template <> struct RawValues<NoteKind> {
//         static constexpr std::pair<NoteKind, std::string_view> table[] = {
//             {NoteKind::voiceNote, "voiceNote"}, {NoteKind::meeting, "meeting"}};
//     };
//
// and gets `rawValue(kind)`, `fromRawValue<NoteKind>(text)` (exact, case-sensitive; no kind for
// any other text), `allCases<NoteKind>()` in table order, and its JSON form: the raw text,
// where an unknown text fails as dataCorrupted. The built-in `std::hash` of an enumeration is
// consistent with equality by case, so no hash needs declaring. Light: no JSON header needed.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace vell {

template <class E> struct RawValues;

template <class E>
concept RawValueEnum = std::is_enum_v<E> && requires {
    RawValues<E>::table;
};

template <RawValueEnum E> constexpr std::string_view rawValue(E value) noexcept {
    for (const auto& [candidate, text] : RawValues<E>::table) {
        if (candidate == value) {
            return text;
        }
    }
    return {};
}

template <RawValueEnum E> constexpr std::optional<E> fromRawValue(std::string_view text) noexcept {
    for (const auto& [candidate, name] : RawValues<E>::table) {
        if (name == text) {
            return candidate;
        }
    }
    return std::nullopt;
}

template <RawValueEnum E> constexpr auto allCases() noexcept {
    constexpr std::size_t count = std::size(RawValues<E>::table);
    std::array<E, count> cases{};
    for (std::size_t i = 0; i < count; ++i) {
        cases[i] = RawValues<E>::table[i].first;
    }
    return cases;
}

namespace raw_value_detail {
void encodeText(JSONEncoder& encoder, std::string_view text);
std::string decodeText(const JSONDecoder& decoder);
[[noreturn]] void failUnknown(const JSONDecoder& decoder, const std::string& text);
} // namespace raw_value_detail

template <RawValueEnum E> void encode(JSONEncoder& encoder, E value) {
    raw_value_detail::encodeText(encoder, rawValue(value));
}

template <RawValueEnum E> void decode(const JSONDecoder& decoder, E& value) {
    const std::string text = raw_value_detail::decodeText(decoder);
    const std::optional<E> found = fromRawValue<E>(text);
    if (!found) {
        raw_value_detail::failUnknown(decoder, text);
    }
    value = *found;
}

} // namespace vell

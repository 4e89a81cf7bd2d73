#pragma once

// Whether and how the local language model restyles recognised text, and the structure and
// context controls that a style hands to it. Raw values are the stored texts.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class DictationStyle { none, casual, semiCasual, semiFormal, formal, lists, email };

inline constexpr std::array<DictationStyle, 7> allDictationStyles = {
    DictationStyle::none,       DictationStyle::casual, DictationStyle::semiCasual,
    DictationStyle::semiFormal, DictationStyle::formal, DictationStyle::lists,
    DictationStyle::email};

enum class DictationStructure { prose, lists };
enum class DictationContext { general, email };

// "none", "casual", "semi-casual", "semi-formal", "formal", "lists", "email".
std::string_view rawValue(DictationStyle style);
// "prose", "lists".
std::string_view rawValue(DictationStructure structure);
// "general", "email".
std::string_view rawValue(DictationContext context);

template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<DictationStyle> fromRawValue<DictationStyle>(std::string_view text);
template <>
std::optional<DictationStructure> fromRawValue<DictationStructure>(std::string_view text);
template <> std::optional<DictationContext> fromRawValue<DictationContext>(std::string_view text);

// The raw value; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, DictationStyle style);
void decode(const JSONDecoder& decoder, DictationStyle& style);
void encode(JSONEncoder& encoder, DictationStructure structure);
void decode(const JSONDecoder& decoder, DictationStructure& structure);
void encode(JSONEncoder& encoder, DictationContext context);
void decode(const JSONDecoder& decoder, DictationContext& context);

} // namespace vell

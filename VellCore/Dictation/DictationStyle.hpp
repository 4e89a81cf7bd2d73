#pragma once

// Whether and how the local language model restyles recognised text, and the controls
// (styling, structure, context) that a style hands to it. Raw values are the stored texts.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class DictationStyle { none, casual, semiCasual, semiFormal, formal, lists, email };

inline constexpr std::array<DictationStyle, 7> allDictationStyles = {
    DictationStyle::none,       DictationStyle::casual, DictationStyle::semiCasual,
    DictationStyle::semiFormal, DictationStyle::formal, DictationStyle::lists,
    DictationStyle::email};

enum class DictationStyling { casual, semiCasual, semiFormal, formal };
enum class DictationStructure { prose, lists };
enum class DictationContext { general, email };

// What the clean-up model receives with a request.
struct DictationCleanupControls {
    DictationStyling styling = DictationStyling::semiFormal;
    DictationStructure structure = DictationStructure::prose;
    DictationContext context = DictationContext::general;

    friend bool operator==(const DictationCleanupControls&,
                           const DictationCleanupControls&) = default;
};

// The controls of a style; absent for `none` (the text is not cleaned up). `lists` and `email`
// both use semi-formal styling and list structure and differ only in the context.
std::optional<DictationCleanupControls> cleanupControls(DictationStyle style);

// "none", "casual", "semi-casual", "semi-formal", "formal", "lists", "email".
std::string_view rawValue(DictationStyle style);
// "casual", "semi-casual", "semi-formal", "formal".
std::string_view rawValue(DictationStyling styling);
// "prose", "lists".
std::string_view rawValue(DictationStructure structure);
// "general", "email".
std::string_view rawValue(DictationContext context);

template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<DictationStyle> fromRawValue<DictationStyle>(std::string_view text);
template <> std::optional<DictationStyling> fromRawValue<DictationStyling>(std::string_view text);
template <>
std::optional<DictationStructure> fromRawValue<DictationStructure>(std::string_view text);
template <> std::optional<DictationContext> fromRawValue<DictationContext>(std::string_view text);

// The raw value; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, DictationStyle style);
void decode(const JSONDecoder& decoder, DictationStyle& style);
void encode(JSONEncoder& encoder, DictationStyling styling);
void decode(const JSONDecoder& decoder, DictationStyling& styling);
void encode(JSONEncoder& encoder, DictationStructure structure);
void decode(const JSONDecoder& decoder, DictationStructure& structure);
void encode(JSONEncoder& encoder, DictationContext context);
void decode(const JSONDecoder& decoder, DictationContext& context);

// {"styling", "structure", "context"}: all three required.
void encode(JSONEncoder& encoder, const DictationCleanupControls& controls);
void decode(const JSONDecoder& decoder, DictationCleanupControls& controls);

} // namespace vell

template <> struct std::hash<vell::DictationCleanupControls> {
    std::size_t operator()(const vell::DictationCleanupControls& controls) const noexcept;
};

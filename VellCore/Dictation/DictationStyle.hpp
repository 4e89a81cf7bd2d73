#pragma once

// Whether and how the local language model restyles recognised text, and the controls
// (styling, structure, context) that a style hands to it. Raw values are the stored texts.

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string_view>

namespace vell {

enum class DictationStyle { none, casual, semiCasual, semiFormal, formal, lists, email };

template <> struct RawValues<DictationStyle> {
    static constexpr std::pair<DictationStyle, std::string_view> table[] = {
        {DictationStyle::none, "none"},
        {DictationStyle::casual, "casual"},
        {DictationStyle::semiCasual, "semi-casual"},
        {DictationStyle::semiFormal, "semi-formal"},
        {DictationStyle::formal, "formal"},
        {DictationStyle::lists, "lists"},
        {DictationStyle::email, "email"},
    };
};

inline constexpr std::array<DictationStyle, 7> allDictationStyles = {
    DictationStyle::none,       DictationStyle::casual, DictationStyle::semiCasual,
    DictationStyle::semiFormal, DictationStyle::formal, DictationStyle::lists,
    DictationStyle::email};

enum class DictationStyling { casual, semiCasual, semiFormal, formal };

template <> struct RawValues<DictationStyling> {
    static constexpr std::pair<DictationStyling, std::string_view> table[] = {
        {DictationStyling::casual, "casual"},
        {DictationStyling::semiCasual, "semi-casual"},
        {DictationStyling::semiFormal, "semi-formal"},
        {DictationStyling::formal, "formal"},
    };
};
enum class DictationStructure { prose, lists };

template <> struct RawValues<DictationStructure> {
    static constexpr std::pair<DictationStructure, std::string_view> table[] = {
        {DictationStructure::prose, "prose"},
        {DictationStructure::lists, "lists"},
    };
};
enum class DictationContext { general, email };

template <> struct RawValues<DictationContext> {
    static constexpr std::pair<DictationContext, std::string_view> table[] = {
        {DictationContext::general, "general"},
        {DictationContext::email, "email"},
    };
};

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

// {"styling", "structure", "context"}: all three required.
void encode(JSONEncoder& encoder, const DictationCleanupControls& controls);
void decode(const JSONDecoder& decoder, DictationCleanupControls& controls);

} // namespace vell

template <> struct std::hash<vell::DictationCleanupControls> {
    std::size_t operator()(const vell::DictationCleanupControls& controls) const noexcept;
};

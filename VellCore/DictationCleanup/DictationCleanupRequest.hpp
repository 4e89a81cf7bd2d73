#pragma once

// What one call of the clean-up language model receives: the text, the dictation style, and
// the controls (styling, structure, context) that the style hands to the model. Plain values.

#include "VellCore/Dictation/DictationStyle.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// How formal the cleaned text reads.
enum class DictationStyling { casual, semiCasual, semiFormal, formal };

// "casual", "semi-casual", "semi-formal", "formal".
std::string_view rawValue(DictationStyling styling);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<DictationStyling> fromRawValue<DictationStyling>(std::string_view text);

// The raw value; an unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, DictationStyling styling);
void decode(const JSONDecoder& decoder, DictationStyling& styling);

struct DictationCleanupControls {
    DictationStyling styling = DictationStyling::casual;
    DictationStructure structure = DictationStructure::prose;
    DictationContext context = DictationContext::general;

    friend bool operator==(const DictationCleanupControls&,
                           const DictationCleanupControls&) = default;
};

// {"styling", "structure", "context"}: the raw values; all three required.
void encode(JSONEncoder& encoder, const DictationCleanupControls& controls);
void decode(const JSONDecoder& decoder, DictationCleanupControls& controls);

// The controls a style hands to the clean-up model; none for `none` (no clean-up). `lists`
// and `email` write semi-formally in lists, `email` in the email context.
std::optional<DictationCleanupControls> cleanupControls(DictationStyle style);

struct DictationCleanupRequest {
    // The text to restyle.
    std::string transcript;
    DictationStyle style = DictationStyle::none;
    // The controls of that style.
    std::optional<DictationCleanupControls> controls;

    // A request whose controls are the style's own.
    static DictationCleanupRequest make(std::string transcript, DictationStyle style);

    // The controls' structure, or prose without controls.
    DictationStructure structure() const;
    // The controls' context, or general without controls.
    DictationContext context() const;
};

} // namespace vell

template <> struct std::hash<vell::DictationCleanupControls> {
    std::size_t operator()(const vell::DictationCleanupControls& controls) const noexcept;
};

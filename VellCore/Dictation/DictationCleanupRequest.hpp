#pragma once

// What one call of the clean-up model receives. Not stored. A plain value.

#include "VellCore/Dictation/DictationStyle.hpp"

#include <optional>
#include <string>

namespace vell {

struct DictationCleanupRequest {
    // The text to restyle.
    std::string transcript;
    DictationStyle style = DictationStyle::none;
    // The controls of that style; absent for `none`.
    std::optional<DictationCleanupControls> controls;

    // A request with the style's own controls.
    static DictationCleanupRequest of(std::string transcript, DictationStyle style) {
        return DictationCleanupRequest{std::move(transcript), style, cleanupControls(style)};
    }

    // The controls' structure, or `prose` without controls.
    DictationStructure structure() const {
        return controls ? controls->structure : DictationStructure::prose;
    }
    // The controls' context, or `general` without controls.
    DictationContext context() const {
        return controls ? controls->context : DictationContext::general;
    }
};

} // namespace vell

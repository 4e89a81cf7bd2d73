#pragma once

// Which style a dictation uses: the user's default, or the style pinned to the destination
// application, applied only where the clean-up model can run for the transcription language.
// Immutable values; share freely between threads.

#include "VellCore/Dictation/DictationStyle.hpp"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

// `none` always; any other style only for English (the settings' English name, any case).
bool isAvailable(DictationStyle style,
                 const std::optional<std::string_view>& forTranscriptionLanguage);

enum class DictationStyleSource { defaultStyle, application };

struct ResolvedDictationStyle {
    // What the rules pick for the destination.
    DictationStyle requested = DictationStyle::none;
    // What is applied: `none` when clean-up cannot or should not run.
    DictationStyle effective = DictationStyle::none;
    DictationStyleSource source = DictationStyleSource::defaultStyle;

    friend bool operator==(const ResolvedDictationStyle&, const ResolvedDictationStyle&) = default;
};

class DictationStyleRules {
public:
    // Keys are normalised; empty keys and this application's own identifiers are dropped.
    // Overrides with `none` are kept: they switch clean-up off for that application.
    DictationStyleRules(DictationStyle defaultStyle,
                        const std::map<std::string, DictationStyle>& appOverrides);

    DictationStyle defaultStyle() const { return defaultStyle_; }
    const std::map<std::string, DictationStyle>& appOverrides() const { return appOverrides_; }

    ResolvedDictationStyle
    resolve(const std::optional<std::string_view>& destinationBundleIdentifier,
            const std::optional<std::string_view>& transcriptionLanguage,
            bool cleanupModelAvailable) const;

    friend bool operator==(const DictationStyleRules&, const DictationStyleRules&) = default;

private:
    DictationStyle defaultStyle_;
    std::map<std::string, DictationStyle> appOverrides_;
};

} // namespace vell

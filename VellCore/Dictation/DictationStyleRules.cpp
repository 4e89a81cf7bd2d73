#include "VellCore/Dictation/DictationStyleRules.hpp"

#include "VellCore/Dictation/ApplicationBundleIdentifier.hpp"
#include "VellCore/Text/CaseMapping.hpp"

namespace vell {

bool isAvailable(DictationStyle style,
                 const std::optional<std::string_view>& forTranscriptionLanguage) {
    if (style == DictationStyle::none) {
        return true;
    }
    return forTranscriptionLanguage && text::caseFolded(*forTranscriptionLanguage) == "english";
}

DictationStyleRules::DictationStyleRules(DictationStyle defaultStyle,
                                         const std::map<std::string, DictationStyle>& appOverrides)
    : defaultStyle_(defaultStyle) {
    for (const auto& [identifier, style] : appOverrides) {
        const std::optional<std::string> key = ApplicationBundleIdentifier::normalized(identifier);
        if (!key || ApplicationBundleIdentifier::isVell(*key)) {
            continue;
        }
        appOverrides_[*key] = style;
    }
}

ResolvedDictationStyle
DictationStyleRules::resolve(const std::optional<std::string_view>& destinationBundleIdentifier,
                             const std::optional<std::string_view>& transcriptionLanguage,
                             bool cleanupModelAvailable) const {
    ResolvedDictationStyle result{defaultStyle_, DictationStyle::none,
                                  DictationStyleSource::defaultStyle};
    const std::optional<std::string> key =
        ApplicationBundleIdentifier::normalized(destinationBundleIdentifier);
    if (key) {
        if (const auto found = appOverrides_.find(*key); found != appOverrides_.end()) {
            result.requested = found->second;
            result.source = DictationStyleSource::application;
        }
    }
    if (result.requested != DictationStyle::none &&
        isAvailable(result.requested, transcriptionLanguage) && cleanupModelAvailable) {
        result.effective = result.requested;
    }
    return result;
}

} // namespace vell

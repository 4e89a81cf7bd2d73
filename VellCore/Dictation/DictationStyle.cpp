#include "VellCore/Dictation/DictationStyle.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {
std::optional<DictationCleanupControls> cleanupControls(DictationStyle style) {
    using S = DictationStyling;
    switch (style) {
    case DictationStyle::none:
        return std::nullopt;
    case DictationStyle::casual:
        return DictationCleanupControls{S::casual, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::semiCasual:
        return DictationCleanupControls{S::semiCasual, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::semiFormal:
        return DictationCleanupControls{S::semiFormal, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::formal:
        return DictationCleanupControls{S::formal, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::lists:
        return DictationCleanupControls{S::semiFormal, DictationStructure::lists,
                                        DictationContext::general};
    case DictationStyle::email:
        return DictationCleanupControls{S::semiFormal, DictationStructure::lists,
                                        DictationContext::email};
    }
    return std::nullopt;
}

void encode(JSONEncoder& encoder, const DictationCleanupControls& controls) {
    encoder.field("styling", controls.styling);
    encoder.field("structure", controls.structure);
    encoder.field("context", controls.context);
}

void decode(const JSONDecoder& decoder, DictationCleanupControls& controls) {
    decoder.field("styling", controls.styling);
    decoder.field("structure", controls.structure);
    decoder.field("context", controls.context);
}

} // namespace vell

std::size_t std::hash<vell::DictationCleanupControls>::operator()(
    const vell::DictationCleanupControls& controls) const noexcept {
    return vell::hashValues(controls.styling, controls.structure, controls.context);
}

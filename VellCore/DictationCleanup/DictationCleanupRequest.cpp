#include "VellCore/DictationCleanup/DictationCleanupRequest.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<DictationStyling, std::string_view> stylingNames[] = {
    {DictationStyling::casual, "casual"},
    {DictationStyling::semiCasual, "semi-casual"},
    {DictationStyling::semiFormal, "semi-formal"},
    {DictationStyling::formal, "formal"},
};
} // namespace

std::string_view rawValue(DictationStyling styling) {
    return records_detail::rawValueIn(stylingNames, styling);
}

template <> std::optional<DictationStyling> fromRawValue<DictationStyling>(std::string_view text) {
    return records_detail::valueIn(stylingNames, text);
}

void encode(JSONEncoder& encoder, DictationStyling styling) {
    encoder.rawValue(styling, stylingNames);
}

void decode(const JSONDecoder& decoder, DictationStyling& styling) {
    decoder.rawValue(styling, stylingNames);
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

std::optional<DictationCleanupControls> cleanupControls(DictationStyle style) {
    using S = DictationStyling;
    switch (style) {
    case DictationStyle::none:
        return std::nullopt;
    case DictationStyle::casual:
        return DictationCleanupControls{S::casual, DictationStructure::prose, DictationContext::general};
    case DictationStyle::semiCasual:
        return DictationCleanupControls{S::semiCasual, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::semiFormal:
        return DictationCleanupControls{S::semiFormal, DictationStructure::prose,
                                        DictationContext::general};
    case DictationStyle::formal:
        return DictationCleanupControls{S::formal, DictationStructure::prose, DictationContext::general};
    case DictationStyle::lists:
        return DictationCleanupControls{S::semiFormal, DictationStructure::lists,
                                        DictationContext::general};
    case DictationStyle::email:
        return DictationCleanupControls{S::semiFormal, DictationStructure::lists,
                                        DictationContext::email};
    }
    return std::nullopt;
}

DictationCleanupRequest DictationCleanupRequest::make(std::string transcript, DictationStyle style) {
    return DictationCleanupRequest{std::move(transcript), style, cleanupControls(style)};
}

DictationStructure DictationCleanupRequest::structure() const {
    return controls ? controls->structure : DictationStructure::prose;
}

DictationContext DictationCleanupRequest::context() const {
    return controls ? controls->context : DictationContext::general;
}

} // namespace vell

std::size_t std::hash<vell::DictationCleanupControls>::operator()(
    const vell::DictationCleanupControls& controls) const noexcept {
    return vell::records_detail::ValueHasher()
        .add(static_cast<std::size_t>(controls.styling))
        .add(static_cast<std::size_t>(controls.structure))
        .add(static_cast<std::size_t>(controls.context))
        .result();
}

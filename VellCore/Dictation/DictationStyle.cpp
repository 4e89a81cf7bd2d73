#include "VellCore/Dictation/DictationStyle.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"
#include "VellCore/Records/RecordHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<DictationStyle, std::string_view> styleNames[] = {
    {DictationStyle::none, "none"},
    {DictationStyle::casual, "casual"},
    {DictationStyle::semiCasual, "semi-casual"},
    {DictationStyle::semiFormal, "semi-formal"},
    {DictationStyle::formal, "formal"},
    {DictationStyle::lists, "lists"},
    {DictationStyle::email, "email"},
};
constexpr std::pair<DictationStyling, std::string_view> stylingNames[] = {
    {DictationStyling::casual, "casual"},
    {DictationStyling::semiCasual, "semi-casual"},
    {DictationStyling::semiFormal, "semi-formal"},
    {DictationStyling::formal, "formal"},
};
constexpr std::pair<DictationStructure, std::string_view> structureNames[] = {
    {DictationStructure::prose, "prose"},
    {DictationStructure::lists, "lists"},
};
constexpr std::pair<DictationContext, std::string_view> contextNames[] = {
    {DictationContext::general, "general"},
    {DictationContext::email, "email"},
};
} // namespace

std::string_view rawValue(DictationStyle style) {
    return records_detail::rawValueIn(styleNames, style);
}
std::string_view rawValue(DictationStyling styling) {
    return records_detail::rawValueIn(stylingNames, styling);
}
std::string_view rawValue(DictationStructure structure) {
    return records_detail::rawValueIn(structureNames, structure);
}
std::string_view rawValue(DictationContext context) {
    return records_detail::rawValueIn(contextNames, context);
}

template <> std::optional<DictationStyle> fromRawValue<DictationStyle>(std::string_view text) {
    return records_detail::valueIn(styleNames, text);
}
template <> std::optional<DictationStyling> fromRawValue<DictationStyling>(std::string_view text) {
    return records_detail::valueIn(stylingNames, text);
}
template <>
std::optional<DictationStructure> fromRawValue<DictationStructure>(std::string_view text) {
    return records_detail::valueIn(structureNames, text);
}
template <> std::optional<DictationContext> fromRawValue<DictationContext>(std::string_view text) {
    return records_detail::valueIn(contextNames, text);
}

void encode(JSONEncoder& encoder, DictationStyle style) {
    encoder.rawValue(style, styleNames);
}
void decode(const JSONDecoder& decoder, DictationStyle& style) {
    decoder.rawValue(style, styleNames);
}
void encode(JSONEncoder& encoder, DictationStyling styling) {
    encoder.rawValue(styling, stylingNames);
}
void decode(const JSONDecoder& decoder, DictationStyling& styling) {
    decoder.rawValue(styling, stylingNames);
}
void encode(JSONEncoder& encoder, DictationStructure structure) {
    encoder.rawValue(structure, structureNames);
}
void decode(const JSONDecoder& decoder, DictationStructure& structure) {
    decoder.rawValue(structure, structureNames);
}
void encode(JSONEncoder& encoder, DictationContext context) {
    encoder.rawValue(context, contextNames);
}
void decode(const JSONDecoder& decoder, DictationContext& context) {
    decoder.rawValue(context, contextNames);
}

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
    return vell::records_detail::ValueHasher()
        .value(controls.styling)
        .value(controls.structure)
        .value(controls.context)
        .result();
}

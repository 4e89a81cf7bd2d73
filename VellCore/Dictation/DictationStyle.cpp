#include "VellCore/Dictation/DictationStyle.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"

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
std::string_view rawValue(DictationStructure structure) {
    return records_detail::rawValueIn(structureNames, structure);
}
std::string_view rawValue(DictationContext context) {
    return records_detail::rawValueIn(contextNames, context);
}

template <> std::optional<DictationStyle> fromRawValue<DictationStyle>(std::string_view text) {
    return records_detail::valueIn(styleNames, text);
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

} // namespace vell

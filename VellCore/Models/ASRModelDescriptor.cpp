#include "VellCore/Models/ASRModelDescriptor.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using S = VocabularySupport;
constexpr std::pair<S, std::string_view> supportNames[] = {
    {S::nativeBatchCTC, "nativeBatchCTC"},
    {S::nativePromptBiasing, "nativePromptBiasing"},
    {S::nativeDecoderBiasing, "nativeDecoderBiasing"},
    {S::unsupported, "unsupported"},
};
constexpr std::pair<S, std::string_view> supportDisplayNames[] = {
    {S::nativeBatchCTC, "Native acoustic vocabulary"},
    {S::nativePromptBiasing, "Prompt vocabulary"},
    {S::nativeDecoderBiasing, "Decoder vocabulary"},
    {S::unsupported, "Unsupported"},
};
} // namespace

std::string_view rawValue(VocabularySupport support) {
    return catalog_detail::rawValueIn(supportNames, support);
}
std::string_view displayName(VocabularySupport support) {
    return catalog_detail::rawValueIn(supportDisplayNames, support);
}
template <>
std::optional<VocabularySupport> fromRawValue<VocabularySupport>(std::string_view text) {
    return catalog_detail::valueIn(supportNames, text);
}
void encode(JSONEncoder& encoder, VocabularySupport support) {
    encoder.rawValue(support, supportNames);
}
void decode(const JSONDecoder& decoder, VocabularySupport& support) {
    decoder.rawValue(support, supportNames);
}

const VocabularyCapabilities& ASRModelDescriptor::resolvedVocabularyCapabilities() const {
    return vocabularyCapabilities ? *vocabularyCapabilities : VocabularyCapabilities::unsupported();
}

void encode(JSONEncoder& encoder, const ASRModelDescriptor& d) {
    encoder.field("id", d.id);
    encoder.field("displayName", d.displayName);
    encoder.field("detail", d.detail);
    encoder.field("highlight", d.highlight);
    encoder.field("runtime", d.runtime);
    encoder.field("languages", d.languages);
    encoder.field("vocabularySupport", d.vocabularySupport);
    encoder.field("vocabularyCapabilities", d.vocabularyCapabilities);
    encoder.field("isStreaming", d.isStreaming);
    encoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    encoder.field("performanceProfile", d.performanceProfile);
    encoder.field("supportedLanguages", d.supportedLanguages);
    encoder.field("isRecommended", d.isRecommended);
    encoder.field("minimumMacOSMajorVersion", d.minimumMacOSMajorVersion);
    encoder.field("recommendedMemoryBytes", d.recommendedMemoryBytes);
    encoder.field("unavailableReason", d.unavailableReason);
}

void decode(const JSONDecoder& decoder, ASRModelDescriptor& d) {
    decoder.field("id", d.id);
    decoder.field("displayName", d.displayName);
    decoder.field("detail", d.detail);
    decoder.field("highlight", d.highlight);
    decoder.field("runtime", d.runtime);
    decoder.field("languages", d.languages);
    decoder.field("vocabularySupport", d.vocabularySupport);
    decoder.field("vocabularyCapabilities", d.vocabularyCapabilities);
    decoder.field("isStreaming", d.isStreaming);
    decoder.field("approximateDownloadBytes", d.approximateDownloadBytes);
    decoder.field("performanceProfile", d.performanceProfile);
    decoder.field("supportedLanguages", d.supportedLanguages);
    decoder.field("isRecommended", d.isRecommended);
    decoder.field("minimumMacOSMajorVersion", d.minimumMacOSMajorVersion);
    decoder.field("recommendedMemoryBytes", d.recommendedMemoryBytes);
    decoder.field("unavailableReason", d.unavailableReason);
}

} // namespace vell

std::size_t
std::hash<vell::ASRModelDescriptor>::operator()(const vell::ASRModelDescriptor& d) const noexcept {
    return vell::catalog_detail::hashAll(
        d.id, d.displayName, d.detail, d.highlight, d.runtime, d.languages, d.vocabularySupport,
        d.vocabularyCapabilities, d.isStreaming, d.approximateDownloadBytes, d.performanceProfile,
        d.supportedLanguages, d.isRecommended, d.minimumMacOSMajorVersion, d.recommendedMemoryBytes,
        d.unavailableReason);
}

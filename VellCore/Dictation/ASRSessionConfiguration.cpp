#include "VellCore/Dictation/ASRSessionConfiguration.hpp"

#include <cmath>
#include <stdexcept>

namespace vell {

ASRSessionConfiguration::ASRSessionConfiguration(
    VocabularyInputSnapshot vocabularyInput, VocabularyPolicy vocabularyPolicy,
    DictionaryStrength dictionaryStrength, std::optional<std::string> language,
    std::optional<VocabularyMechanism> requestedVocabularyMechanism,
    std::optional<float> screenTermScaleOverride)
    : vocabularyInput(std::move(vocabularyInput)), vocabularyPolicy(vocabularyPolicy),
      dictionaryStrength(dictionaryStrength), language(std::move(language)),
      requestedVocabularyMechanism(requestedVocabularyMechanism),
      screenTermScaleOverride(screenTermScaleOverride) {
    if (screenTermScaleOverride) {
        const float scale = *screenTermScaleOverride;
        if (!std::isfinite(scale) || !(scale > 0.0f) || scale > 1.0f) {
            throw std::invalid_argument("screen term scale override must lie in (0, 1]");
        }
    }
}

ASRSessionConfiguration ASRSessionConfiguration::fromDictionary(
    DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
    DictionaryStrength dictionaryStrength, std::optional<std::string> language,
    std::optional<VocabularyMechanism> requestedVocabularyMechanism) {
    return ASRSessionConfiguration(
        VocabularyInputSnapshot::savedDictionaryOnly(std::move(dictionary)), vocabularyPolicy,
        dictionaryStrength, std::move(language), requestedVocabularyMechanism);
}

ASRSessionConfiguration ASRSessionConfiguration::fromDictionary(
    DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
    std::optional<std::string> language,
    std::optional<VocabularyMechanism> requestedVocabularyMechanism) {
    return fromDictionary(std::move(dictionary), vocabularyPolicy, DictionaryStrength::balanced(),
                          std::move(language), requestedVocabularyMechanism);
}

} // namespace vell

#include "VellCore/ASR/ASRSessionConfiguration.hpp"

#include <cmath>
#include <stdexcept>

namespace vell {

ASRSessionConfiguration::ASRSessionConfiguration(
    DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
    DictionaryStrength dictionaryStrength, std::optional<std::string> language,
    std::optional<VocabularyMechanism> requestedVocabularyMechanism)
    : ASRSessionConfiguration(VocabularyInputSnapshot::savedDictionaryOnly(std::move(dictionary)),
                              vocabularyPolicy, dictionaryStrength, std::move(language),
                              requestedVocabularyMechanism) {}

ASRSessionConfiguration::ASRSessionConfiguration(
    VocabularyInputSnapshot vocabularyInput, VocabularyPolicy vocabularyPolicy,
    DictionaryStrength dictionaryStrength, std::optional<std::string> language,
    std::optional<VocabularyMechanism> requestedVocabularyMechanism,
    std::optional<float> screenTermScaleOverride)
    : vocabularyInput_(std::move(vocabularyInput)), vocabularyPolicy_(vocabularyPolicy),
      dictionaryStrength_(dictionaryStrength), language_(std::move(language)),
      requestedVocabularyMechanism_(requestedVocabularyMechanism),
      screenTermScaleOverride_(screenTermScaleOverride) {
    if (screenTermScaleOverride &&
        !(std::isfinite(*screenTermScaleOverride) && *screenTermScaleOverride > 0.0f &&
          *screenTermScaleOverride <= 1.0f)) {
        throw std::invalid_argument("screenTermScaleOverride must be finite, above 0 and at most 1");
    }
}

} // namespace vell

#pragma once

// What a recognition engine prepares a transcription session from: the frozen vocabulary
// input, the user's vocabulary policy and strength, the transcription language and two
// optional steering values for the engine's vocabulary route. In memory only: no equality and
// no JSON form. A plain value.

#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Dictation/VocabularyMechanism.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"

#include <optional>
#include <string>

namespace vell {

class ASRSessionConfiguration {
public:
    // `screenTermScaleOverride` must be absent or finite with 0 < value <= 1; anything else is
    // a programming error and throws std::invalid_argument.
    ASRSessionConfiguration(
        VocabularyInputSnapshot vocabularyInput, VocabularyPolicy vocabularyPolicy,
        DictionaryStrength dictionaryStrength = DictionaryStrength::balanced(),
        std::optional<std::string> language = std::nullopt,
        std::optional<VocabularyMechanism> requestedVocabularyMechanism = std::nullopt,
        std::optional<float> screenTermScaleOverride = std::nullopt);

    // The dictionary alone as the vocabulary input (no session-only terms).
    static ASRSessionConfiguration
    fromDictionary(DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
                   DictionaryStrength dictionaryStrength, std::optional<std::string> language,
                   std::optional<VocabularyMechanism> requestedVocabularyMechanism = std::nullopt);
    // The same at the balanced strength (50), for callers that ask for a mechanism.
    static ASRSessionConfiguration
    fromDictionary(DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
                   std::optional<std::string> language,
                   std::optional<VocabularyMechanism> requestedVocabularyMechanism);

    // The saved dictionary and session-only terms offered to the session.
    VocabularyInputSnapshot vocabularyInput;
    VocabularyPolicy vocabularyPolicy;
    DictionaryStrength dictionaryStrength;
    // The language the user selected; absent when none is.
    std::optional<std::string> language;
    // A mechanism asked for in place of the model's preferred one.
    std::optional<VocabularyMechanism> requestedVocabularyMechanism;
    // The weight engines give screen terms in place of their own default.
    std::optional<float> screenTermScaleOverride;

    const DictionarySnapshot& dictionary() const { return vocabularyInput.savedDictionary(); }
};

} // namespace vell

#pragma once

// What a recognition engine prepares a session from: the frozen vocabulary input, the user's
// vocabulary policy and strength, the transcription language and two optional steering values
// for the engine's vocabulary route. An immutable value without equality or JSON form; it lives
// only in memory.

#include "VellCore/Dictation/DictionarySnapshot.hpp"
#include "VellCore/Dictation/DictionaryStrength.hpp"
#include "VellCore/Dictation/VocabularyInputSnapshot.hpp"
#include "VellCore/Dictation/VocabularyMechanism.hpp"
#include "VellCore/Dictation/VocabularyPolicy.hpp"

#include <optional>
#include <string>

namespace vell {

class ASRSessionConfiguration {
public:
    // The saved dictionary alone (no session-only terms), no screen-term override. Pass
    // `DictionaryStrength{}` for the balanced strength of 50.
    ASRSessionConfiguration(DictionarySnapshot dictionary, VocabularyPolicy vocabularyPolicy,
                            DictionaryStrength dictionaryStrength,
                            std::optional<std::string> language,
                            std::optional<VocabularyMechanism> requestedVocabularyMechanism =
                                std::nullopt);
    // A composed vocabulary input. `screenTermScaleOverride`, when present, must be finite with
    // 0 < value <= 1: anything else is a programming error and throws std::invalid_argument.
    ASRSessionConfiguration(VocabularyInputSnapshot vocabularyInput,
                            VocabularyPolicy vocabularyPolicy,
                            DictionaryStrength dictionaryStrength,
                            std::optional<std::string> language,
                            std::optional<VocabularyMechanism> requestedVocabularyMechanism =
                                std::nullopt,
                            std::optional<float> screenTermScaleOverride = std::nullopt);

    const VocabularyInputSnapshot& vocabularyInput() const { return vocabularyInput_; }
    VocabularyPolicy vocabularyPolicy() const { return vocabularyPolicy_; }
    DictionaryStrength dictionaryStrength() const { return dictionaryStrength_; }
    // The selected transcription language by name ("English"); absent when none is selected.
    const std::optional<std::string>& language() const { return language_; }
    // A mechanism asked for in place of the model's preferred one; absent: the preferred one.
    std::optional<VocabularyMechanism> requestedVocabularyMechanism() const {
        return requestedVocabularyMechanism_;
    }
    // The weight engines give screen terms in place of their own default.
    std::optional<float> screenTermScaleOverride() const { return screenTermScaleOverride_; }

    // The saved dictionary of the vocabulary input.
    const DictionarySnapshot& dictionary() const { return vocabularyInput_.savedDictionary(); }

private:
    VocabularyInputSnapshot vocabularyInput_;
    VocabularyPolicy vocabularyPolicy_;
    DictionaryStrength dictionaryStrength_;
    std::optional<std::string> language_;
    std::optional<VocabularyMechanism> requestedVocabularyMechanism_;
    std::optional<float> screenTermScaleOverride_;
};

} // namespace vell

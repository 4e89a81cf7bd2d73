#pragma once

// How vocabulary reaches recognition, and how a vocabulary strategy relates to the recognition
// model's encoder. Both are recorded in every vocabulary plan.

#include "VellCore/Foundation/RawValueEnum.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class VocabularyMechanism {
    none,                // no vocabulary mechanism
    auxiliaryCTC,        // a separate acoustic CTC model spots the terms and rescores the text
    modelBundledCTCHead, // a CTC head of the recognition model supplies the acoustic evidence
    promptBiasing,       // the terms go with the request as prompt context
    decoderBiasing,      // term scores take part inside the decoder
};

template <> struct RawValues<VocabularyMechanism> {
    static constexpr std::pair<VocabularyMechanism, std::string_view> table[] = {
        {VocabularyMechanism::none, "none"},
        {VocabularyMechanism::auxiliaryCTC, "auxiliaryCTC"},
        {VocabularyMechanism::modelBundledCTCHead, "modelBundledCTCHead"},
        {VocabularyMechanism::promptBiasing, "promptBiasing"},
        {VocabularyMechanism::decoderBiasing, "decoderBiasing"},
    };
};

inline constexpr std::array<VocabularyMechanism, 5> allVocabularyMechanisms = {
    VocabularyMechanism::none, VocabularyMechanism::auxiliaryCTC,
    VocabularyMechanism::modelBundledCTCHead, VocabularyMechanism::promptBiasing,
    VocabularyMechanism::decoderBiasing};

// "No model vocabulary", "Auxiliary acoustic CTC", ...
std::string_view displayName(VocabularyMechanism mechanism);
// Whether the dictionary strength has any effect under the mechanism (prompt vocabulary and
// no vocabulary ignore it).
bool usesDictionaryStrength(VocabularyMechanism mechanism);

enum class VocabularyEncoderReuse {
    none,                    // no reuse of the recognition model's encoder
    modelFrontendSecondPass, // a second pass through the model's front end
    sharedEncoderOutput,     // reuses the encoder output of the primary recognition
};

template <> struct RawValues<VocabularyEncoderReuse> {
    static constexpr std::pair<VocabularyEncoderReuse, std::string_view> table[] = {
        {VocabularyEncoderReuse::none, "none"},
        {VocabularyEncoderReuse::modelFrontendSecondPass, "modelFrontendSecondPass"},
        {VocabularyEncoderReuse::sharedEncoderOutput, "sharedEncoderOutput"},
    };
};

} // namespace vell

#include "VellCore/Dictation/VocabularyMechanism.hpp"

#include "VellCore/JSON/JSON.hpp"

namespace vell {
namespace {
using M = VocabularyMechanism;
} // namespace

std::string_view displayName(VocabularyMechanism mechanism) {
    switch (mechanism) {
    case M::none:
        return "No model vocabulary";
    case M::auxiliaryCTC:
        return "Auxiliary acoustic CTC";
    case M::modelBundledCTCHead:
        return "Model-bundled CTC head";
    case M::promptBiasing:
        return "Prompt vocabulary";
    case M::decoderBiasing:
        return "Decoder vocabulary";
    }
    return {};
}

bool usesDictionaryStrength(VocabularyMechanism mechanism) {
    switch (mechanism) {
    case M::auxiliaryCTC:
    case M::modelBundledCTCHead:
    case M::decoderBiasing:
        return true;
    case M::none:
    case M::promptBiasing:
        break;
    }
    return false;
}

} // namespace vell

#include "VellCore/Dictation/VocabularyMechanism.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Records/RawValueTable.hpp"

namespace vell {
namespace {
using M = VocabularyMechanism;
constexpr std::pair<M, std::string_view> mechanismNames[] = {
    {M::none, "none"},
    {M::auxiliaryCTC, "auxiliaryCTC"},
    {M::modelBundledCTCHead, "modelBundledCTCHead"},
    {M::promptBiasing, "promptBiasing"},
    {M::decoderBiasing, "decoderBiasing"},
};
constexpr std::pair<M, std::string_view> mechanismDisplayNames[] = {
    {M::none, "No model vocabulary"},
    {M::auxiliaryCTC, "Auxiliary acoustic CTC"},
    {M::modelBundledCTCHead, "Model-bundled CTC head"},
    {M::promptBiasing, "Prompt vocabulary"},
    {M::decoderBiasing, "Decoder vocabulary"},
};
using R = VocabularyEncoderReuse;
constexpr std::pair<R, std::string_view> reuseNames[] = {
    {R::none, "none"},
    {R::modelFrontendSecondPass, "modelFrontendSecondPass"},
    {R::sharedEncoderOutput, "sharedEncoderOutput"},
};
} // namespace

std::string_view displayName(VocabularyMechanism mechanism) {
    return records_detail::rawValueIn(mechanismDisplayNames, mechanism);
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

std::string_view rawValue(VocabularyMechanism mechanism) {
    return records_detail::rawValueIn(mechanismNames, mechanism);
}

std::string_view rawValue(VocabularyEncoderReuse reuse) {
    return records_detail::rawValueIn(reuseNames, reuse);
}

template <>
std::optional<VocabularyMechanism> fromRawValue<VocabularyMechanism>(std::string_view text) {
    return records_detail::valueIn(mechanismNames, text);
}

template <>
std::optional<VocabularyEncoderReuse> fromRawValue<VocabularyEncoderReuse>(std::string_view text) {
    return records_detail::valueIn(reuseNames, text);
}

void encode(JSONEncoder& encoder, VocabularyMechanism mechanism) {
    encoder.rawValue(mechanism, mechanismNames);
}
void decode(const JSONDecoder& decoder, VocabularyMechanism& mechanism) {
    decoder.rawValue(mechanism, mechanismNames);
}
void encode(JSONEncoder& encoder, VocabularyEncoderReuse reuse) {
    encoder.rawValue(reuse, reuseNames);
}
void decode(const JSONDecoder& decoder, VocabularyEncoderReuse& reuse) {
    decoder.rawValue(reuse, reuseNames);
}

} // namespace vell

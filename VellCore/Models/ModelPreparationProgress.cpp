#include "VellCore/Models/ModelPreparationProgress.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
using P = ModelPreparationPhase;
constexpr std::pair<P, std::string_view> phaseNames[] = {
    {P::checking, "checking"},   {P::listing, "listing"}, {P::downloading, "downloading"},
    {P::compiling, "compiling"}, {P::warming, "warming"}, {P::ready, "ready"},
};
} // namespace

std::string_view rawValue(ModelPreparationPhase phase) {
    return catalog_detail::rawValueIn(phaseNames, phase);
}
template <>
std::optional<ModelPreparationPhase> fromRawValue<ModelPreparationPhase>(std::string_view text) {
    return catalog_detail::valueIn(phaseNames, text);
}
void encode(JSONEncoder& encoder, ModelPreparationPhase phase) {
    encoder.rawValue(phase, phaseNames);
}
void decode(const JSONDecoder& decoder, ModelPreparationPhase& phase) {
    decoder.rawValue(phase, phaseNames);
}

void encode(JSONEncoder& encoder, const ModelPreparationProgress& progress) {
    encoder.field("fractionCompleted", progress.fractionCompleted);
    encoder.field("phase", progress.phase);
    encoder.field("message", progress.message);
}

void decode(const JSONDecoder& decoder, ModelPreparationProgress& progress) {
    decoder.field("fractionCompleted", progress.fractionCompleted);
    decoder.field("phase", progress.phase);
    decoder.field("message", progress.message);
}

} // namespace vell

#include "VellCore/Models/ModelSlot.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Models/ValueHashing.hpp"

namespace vell {
namespace {
constexpr std::pair<ModelSlot, std::string_view> slotNames[] = {
    {ModelSlot::vad, "vad"},
    {ModelSlot::asr, "asr"},
    {ModelSlot::diarization, "diarization"},
    {ModelSlot::alignment, "alignment"},
    {ModelSlot::embeddings, "embeddings"},
};
} // namespace

std::string_view rawValue(ModelSlot slot) {
    return catalog_detail::rawValueIn(slotNames, slot);
}
template <> std::optional<ModelSlot> fromRawValue<ModelSlot>(std::string_view text) {
    return catalog_detail::valueIn(slotNames, text);
}
void encode(JSONEncoder& encoder, ModelSlot slot) {
    encoder.rawValue(slot, slotNames);
}
void decode(const JSONDecoder& decoder, ModelSlot& slot) {
    decoder.rawValue(slot, slotNames);
}

} // namespace vell

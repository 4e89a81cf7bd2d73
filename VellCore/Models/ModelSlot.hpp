#pragma once

// The roles a model fills. Raw values are the case names; the JSON form is the raw value.

#include "VellCore/JSON/JSONFwd.hpp"

#include <array>
#include <optional>
#include <string_view>

namespace vell {

enum class ModelSlot { vad, asr, diarization, alignment, embeddings };

inline constexpr std::array<ModelSlot, 5> allModelSlots = {
    ModelSlot::vad, ModelSlot::asr, ModelSlot::diarization, ModelSlot::alignment,
    ModelSlot::embeddings};

std::string_view rawValue(ModelSlot slot);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <> std::optional<ModelSlot> fromRawValue<ModelSlot>(std::string_view text);

// An unknown text is dataCorrupted.
void encode(JSONEncoder& encoder, ModelSlot slot);
void decode(const JSONDecoder& decoder, ModelSlot& slot);

} // namespace vell

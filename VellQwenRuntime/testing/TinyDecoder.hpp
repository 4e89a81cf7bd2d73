#pragma once

// Tiny text decoders for tests: hidden width 64 and the full 151,936-entry vocabulary (so real
// prompt ids stay valid), with 8-bit quantized table and projections, written as safetensors
// checkpoints under the key names real recogniser checkpoints use.

#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"
#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

namespace vell {
class QuantizedTextModel;
}

namespace vell::testing {

using TensorMap = std::unordered_map<std::string, tensor::array>;

TextDecoderConfig tinyDecoderConfig(std::int64_t numLayers = 2);

// Deterministic uniform values in [lo, hi).
tensor::array randomTensor(const tensor::Shape& shape, std::uint32_t seed, float lo = -1.0f,
                           float hi = 1.0f);

// A complete checkpoint for `config`: every decoder tensor under "model." with the checkpoint's
// snake-case names. Quantized scales and biases have `scalesType` (bfloat16 as shipped).
// Tables are cached per configuration and scales type, since quantizing the vocabulary takes
// time.
const TensorMap& tinyDecoderCheckpoint(const TextDecoderConfig& config,
                                       tensor::Dtype scalesType = tensor::bfloat16);

// A decoder with that checkpoint loaded through the real loader from a real file.
std::unique_ptr<QuantizedTextModel> loadedTinyDecoder(const TextDecoderConfig& config,
                                                      tensor::Dtype scalesType);

} // namespace vell::testing

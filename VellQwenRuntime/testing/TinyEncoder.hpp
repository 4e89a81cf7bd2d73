#pragma once

// Tiny audio towers for tests, with the checkpoint layout real recogniser checkpoints use.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"
#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace vell::testing {

// Small enough for a direct computation, with every stage of the real tower: 2 heads, 2
// layers, 2 convolution channels, output width `outputDim`.
Qwen3AudioEncoderConfig tinyEncoderConfig(std::int64_t outputDim = 6);

// The checkpoint's parameter names (without "audio_tower.") and shapes, written out from the
// published layout rather than read from the module, so that a misnamed parameter fails the
// strict load.
std::vector<std::pair<std::string, tensor::Shape>>
checkpointLayout(const Qwen3AudioEncoderConfig& config);

// Random weights for every parameter under "audio_tower.", layer-norm scales near 1 so that
// activations keep their size. The same seed gives the same tensors.
std::unordered_map<std::string, tensor::array>
tinyEncoderCheckpoint(const Qwen3AudioEncoderConfig& config, std::uint32_t seed = 100);

} // namespace vell::testing

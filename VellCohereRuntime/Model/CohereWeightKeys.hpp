#pragma once

// Checkpoint tensor names to the module tree's parameter paths. Two kinds of checkpoint load
// through the same file name: one written with the tree's own names and channel-last kernels,
// which passes through unchanged, and one with the training code's names, whose names are mapped,
// whose separate query/key/value projections are fused into one tensor (rows q, k, v), whose
// convolution kernels are moved from channel-first to channel-last, and whose bookkeeping
// tensors are dropped. Pure; any thread.

#include "VellTensor/NN/Module.hpp"

#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>

namespace vell {

// (prefix, part "q"/"k"/"v", suffix) of a separate projection's tensor name.
std::optional<std::tuple<std::string, std::string, std::string>> qkvPart(const std::string& name);
std::string mapCohereWeightName(const std::string& name);
tensor::nn::WeightMap normalizeCohereWeightKeys(const tensor::nn::WeightMap& weights);

} // namespace vell

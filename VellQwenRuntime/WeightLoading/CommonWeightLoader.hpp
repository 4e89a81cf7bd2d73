#pragma once

// Moving tensors from safetensors checkpoints into layers: reading files into a tensor
// dictionary, and setting the tensors found under a layer's key prefix as that layer's
// parameters.
//
// Stateless. Setting parameters mutates the layer, so a layer is filled by one caller at a time
// (loading runs under the runtime lease). Reading is callable from any thread.

#include "VellQwenRuntime/QuantizedTextDecoder/PreQuantizedEmbedding.hpp"
#include "VellQwenRuntime/WeightLoading/FeedForward.hpp"
#include "VellQwenRuntime/WeightLoading/QuantizedWeightMismatch.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoadingError.hpp"
#include "VellTensor/NN/Module.hpp"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

namespace vell::CommonWeightLoader {

// Checkpoint tensor name (dotted path) -> tensor. Tensors are shared, never copied.
using TensorDictionary = std::unordered_map<std::string, tensor::array>;

// One safetensors file. The reader's errors (tensor::SafetensorsError) pass through unchanged.
TensorDictionary loadSafetensors(const std::filesystem::path& file);

// Every file of `from` whose extension is exactly "safetensors", read in listing order and
// merged (a key in several files keeps the last file's tensor). With a prefix only keys that
// begin with it are kept, without it when `stripPrefix`. Throws the file system's error when
// the folder cannot be listed, WeightLoadingError::noWeightsFound when no file qualifies, and
// any reader error; nothing partial is returned.
TensorDictionary loadAllSafetensors(const std::filesystem::path& from,
                                    const std::optional<std::string>& prefix = {},
                                    bool stripPrefix = false);

// The unvalidated setters. `prefix` has no trailing dot. Tensors that are absent are skipped;
// when none is present the layer is untouched; the found ones are set in one update. A tensor
// for a parameter the layer does not have (a bias of a layer built without one) is ignored.
void applyLinearWeights(tensor::nn::Module& layer, const std::string& prefix,
                        const TensorDictionary& weights);
void applyLayerNormWeights(tensor::nn::Module& layer, const std::string& prefix,
                           const TensorDictionary& weights);
void applyRMSNormWeights(tensor::nn::Module& layer, const std::string& prefix,
                         const TensorDictionary& weights);
void applyEmbeddingWeights(tensor::nn::Module& layer, const std::string& prefix,
                           const TensorDictionary& weights);
// Weight and bias; scales and biases as well when the layer is affine-quantized.
void applyQuantizedLinearWeights(tensor::nn::Module& layer, const std::string& prefix,
                                 const TensorDictionary& weights);
void applyQuantizedEmbeddingWeights(PreQuantizedEmbedding& layer, const std::string& prefix,
                                    const TensorDictionary& weights);
// Quantized when the dictionary holds prefix + ".scales" and the layer is quantized, else plain.
void applyMaybeQuantizedLinearWeights(tensor::nn::Module& layer, const std::string& prefix,
                                      const TensorDictionary& weights);
// [out, in, kernel] -> [out, kernel, in] when `transpose`.
void applyConv1dWeights(tensor::nn::Module& layer, const std::string& prefix,
                        const TensorDictionary& weights, bool transpose);
// [in, out, kernel] -> [out, kernel, in] when `transpose`.
void applyConvTransposed1dWeights(tensor::nn::Module& layer, const std::string& prefix,
                                  const TensorDictionary& weights, bool transpose);
void applyQuantizedMLPWeights(QuantizedMLP& mlp, const std::string& prefix,
                              const TensorDictionary& weights);
void applyMLPWeights(MLP& mlp, const std::string& prefix, const TensorDictionary& weights);

// The validated setters: the packed weight must be [rows, in · bits / 32] uint32 words and the
// scales [rows, in / groupSize] floating point, or QuantizedWeightMismatch is thrown (naming the
// bit width or group size the checkpoint implies where its packing shows it) and the layer is
// left untouched. The weight is checked before the scales.
void applyCheckedQuantizedLinearWeights(tensor::nn::QuantizedLinear& layer,
                                        const std::string& prefix, const TensorDictionary& weights);
void applyCheckedQuantizedEmbeddingWeights(PreQuantizedEmbedding& layer, const std::string& prefix,
                                           const TensorDictionary& weights);
// The checks alone, for a layer of `rows` outputs and `in` inputs.
void validateQuantizedWeights(const std::string& prefix, const TensorDictionary& weights,
                              std::int64_t rows, std::int64_t in, std::int64_t bits,
                              std::int64_t groupSize);

// A plain linear layer when `bits` <= 0, else an affine-quantized one; zero placeholders until
// weights are set.
std::shared_ptr<tensor::nn::Module> makeMaybeQuantizedLinear(std::int64_t inputDimensions,
                                                             std::int64_t outputDimensions,
                                                             bool bias, std::int64_t groupSize,
                                                             std::int64_t bits);

} // namespace vell::CommonWeightLoader

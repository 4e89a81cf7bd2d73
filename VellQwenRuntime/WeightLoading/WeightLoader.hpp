#pragma once

// Puts the tensors of a Qwen3 recogniser checkpoint into the module trees of the audio encoder
// and the quantized text decoder. A model folder holds one or more safetensors files; the
// encoder's tensors sit under "audio_tower.", the decoder's under "model.", and other keys are
// ignored.
//
// Every load is checked before anything is set: each parameter of the module must be present
// in the checkpoint with its shape and a readable element type, and every quantized layer must
// be packed with the configured bit width and group size. A damaged or incomplete checkpoint
// therefore fails here with a clear error and the module keeps its placeholders, instead of a
// model that reports ready and then computes garbage.
//
// Synchronous, on the caller's thread, under the runtime lease the caller holds. Each encoder or
// decoder pass records what it applied in the event log ("qwen_weights_applied"); nothing is
// written to the standard streams.

#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"
#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"
#include "VellQwenRuntime/WeightLoading/QwenAlignmentError.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vell::WeightLoader {

// What one pass applied, as the event log records it.
struct AppliedWeights {
    std::size_t layers = 0;  // transformer layers of the module
    std::size_t tensors = 0; // tensors under the pass's prefix in every file, repeats included
    std::size_t files = 0;   // safetensors files read
};

// The audio encoder pass: tensors under "audio_tower." set into an encoder whose parameter
// paths are the checkpoint's key paths (conv2d1.weight, layers.3.self_attn.q_proj.bias, ...).
// Throws the file system's error, WeightLoadingError (no files, missing or incompatible
// tensors) or the reader's error.
AppliedWeights loadWeights(tensor::nn::Module& audioEncoder, const std::filesystem::path& from);

// The text decoder pass: tensors under "model." (embed_tokens, norm, layers.i.self_attn.q_proj,
// layers.i.mlp.gate_proj, ...). Throws as above, and QuantizedWeightMismatch for a quantized
// layer packed differently from the decoder's configuration.
AppliedWeights loadTextDecoderWeights(QuantizedTextModel& textDecoder,
                                      const std::filesystem::path& from);

// The forced aligner's road: encoder ("audio_tower.", convolutions stored [out, in, h, w] and
// turned channels-last), decoder ("model.") and classification head ("lm_head."), every key
// optionally behind "thinker.". Every occurrence of every parameter's key is checked in all
// files before anything is set: a wrong shape throws QwenAlignmentError::weightMismatch, a
// parameter no file supplies QwenAlignmentError::missingWeightKeys (the first four, sorted), a
// wrong element type WeightLoadingError::incompatibleWeights.
void loadAlignmentWeights(tensor::nn::Module& audioEncoder, QuantizedTextModel& textDecoder,
                          tensor::nn::Module& classifyHead, const std::filesystem::path& from);

// The completeness check every load makes before it sets anything: each expected key
// (checkpoint key -> placeholder) must be present with the placeholder's shape and an element
// type of the same kind (packed words stay uint32; floating parameters may be any floating
// type). Throws WeightLoadingError::missingRequiredWeight (the first four missing keys, sorted)
// or WeightLoadingError::incompatibleWeights naming the key.
void verifyInventory(const std::map<std::string, tensor::array>& expected,
                     const CommonWeightLoader::TensorDictionary& weights);
// The safetensors files of a folder (hidden ones included, no sub-folders, extension exactly
// "safetensors"), sorted by file name. WeightLoadingError::noWeightsFound when there is none.
std::vector<std::filesystem::path> safetensorFiles(const std::filesystem::path& folder);

// Entries whose key starts with `prefix`, under the key without it; other entries kept as they
// are when `keepUnprefixed`, else dropped.
CommonWeightLoader::TensorDictionary
stripPrefix(const CommonWeightLoader::TensorDictionary& weights, const std::string& prefix,
            bool keepUnprefixed);

// The checkpoint spelling of a decoder parameter path: every upper-case letter becomes "_" and
// its lower case, then "_layer_norm" becomes "_layernorm" (layers.0.inputLayerNorm.weight ->
// layers.0.input_layernorm.weight).
std::string checkpointKey(const std::string& parameterPath);

} // namespace vell::WeightLoader

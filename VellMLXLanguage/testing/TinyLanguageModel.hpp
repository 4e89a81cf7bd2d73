#pragma once

// Tiny random-weight language-model folders ("config.json" and "model.safetensors") and a
// plain float reference of the same forward pass, written loop by loop from the weights.

#include "VellQwenRuntime/testing/TinyDecoder.hpp"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vell::testing {

struct TinyLanguageModelOptions {
    std::int64_t layers = 2;
    std::int64_t vocabSize = 256;
    bool tiedEmbeddings = true;
    // "qwen3", or "minicpm" (no key and query norms, with the scaling below).
    std::string modelType = "qwen3";
    float scaleEmbedding = 12.0f;
    float scaleDepth = 1.4f;
    std::int64_t dimModelBase = 32;
};

// Writes the folder and returns the tensors it holds.
TensorMap writeTinyLanguageModel(const std::filesystem::path& folder,
                                 const TinyLanguageModelOptions& options = {});

// The Liquid model: layers 0 and 2 short convolutions (kernel 3), layer 1 attention; hidden 64,
// feed-forward 128, vocabulary `options.vocabSize`, 4-bit with float32 scales.
TensorMap writeTinyLiquidModel(const std::filesystem::path& folder,
                               const TinyLanguageModelOptions& options = {});
std::vector<std::vector<float>> referenceLiquidLogits(const TensorMap& weights,
                                                      const TinyLanguageModelOptions& options,
                                                      const std::vector<std::int32_t>& tokens);

// A byte-level tokenizer (each byte its own id, "<|im_start|>" 256, "<|im_end|>" 257, the
// end-of-sequence token) with a ChatML chat template, written as "tokenizer.json" and
// "tokenizer_config.json". Needs a model vocabulary of at least 258.
void writeTinyTokenizer(const std::filesystem::path& folder);
// The same with a template that lists the tools and splits reasoning off assistant turns.
void writeTinyToolTokenizer(const std::filesystem::path& folder);

// Logits after each of `tokens` from the dequantised weights, position by position.
std::vector<std::vector<float>> referenceLogits(const TensorMap& weights,
                                                const TinyLanguageModelOptions& options,
                                                const std::vector<std::int32_t>& tokens);

} // namespace vell::testing

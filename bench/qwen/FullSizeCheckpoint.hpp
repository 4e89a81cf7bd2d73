#pragma once

// A full-size Qwen3-ASR model folder with random weights, for timing the real loader and the
// real model: the 0.6B preset's audio tower (bfloat16, as the shipped checkpoints store it) and
// text decoder (8-bit affine-quantised projections and token table, bfloat16 scales and biases),
// under the checkpoint's own key names, plus the tokenizer files the loader requires.
//
// Weights are uniform with a spread of √(3 / inputs), so every projection keeps the size of its
// input and activations stay finite through all layers; normalisation scales are 1.

#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoderConfig.hpp"
#include "VellQwenRuntime/Config/TextDecoderConfig.hpp"

#include <filesystem>
#include <string>

namespace vell::bench {

struct FullSizeCheckpoint {
    std::string modelID;          // the identifier the loader derives size and bit width from
    std::filesystem::path folder; // model.safetensors, vocab.json, merges.txt
    bool written = false;         // false when an earlier run's folder was reused
    double writeSeconds = 0;
};

// The folder for the model identified by `modelID` (size and bit width as the loader detects
// them) under the temporary folder, keyed by that identifier: written once, reused by later runs.
FullSizeCheckpoint fullSizeCheckpoint(const std::string& modelID);

// A language-model folder of the same text decoder alone ("model." weights and a config.json
// naming the qwen3 architecture, tied embeddings), for the language-model benchmarks; written
// once under `name`, reused by later runs. The caller adds the tokenizer files it needs.
FullSizeCheckpoint fullSizeLanguageModel(const std::string& name, const TextDecoderConfig& config);

} // namespace vell::bench

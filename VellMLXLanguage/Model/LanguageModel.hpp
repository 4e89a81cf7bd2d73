#pragma once

// A loaded local language model: a decoder-only transformer read from a model folder
// ("config.json" and quantised safetensors), run one token batch at a time over a cache.
//
// Threading: a loaded model is read-only; forward calls change only the cache they are given.
// A cache belongs to one sequence. Tensor work runs under the runtime lease the caller holds.

#include "VellMLXLanguage/Model/LanguageModelConfiguration.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <vector>

namespace vell {

// What one sequence has run through the model so far: keys and values per attention layer.
// Copies share the stored positions and never disturb each other: extending a copy never
// writes anything another copy shows, so a prompt prefix computed once can start any number of
// continuations.
struct LanguageModelCache {
    // One pair per layer; empty arrays for layers without attention.
    KVCache keysValues;
    // The short-convolution layers' last inputs (kernel − 1 positions × width, oldest first);
    // empty for other layers.
    std::vector<std::vector<float>> convolutionStates;
    // Number of positions held.
    std::int64_t length = 0;
};

class LanguageModel {
public:
    virtual ~LanguageModel() = default;

    const LanguageModelConfiguration& configuration() const { return configuration_; }

    // An empty cache for a new sequence.
    LanguageModelCache makeCache() const { return {}; }

    // Runs `tokens` (at least one) after what `cache` holds, extends the cache by them and
    // returns the logits (vocabulary size, float32) of the last position.
    virtual std::vector<float> forward(const std::vector<std::int32_t>& tokens,
                                       LanguageModelCache& cache) const = 0;

protected:
    explicit LanguageModel(LanguageModelConfiguration configuration)
        : configuration_(std::move(configuration)) {}

private:
    LanguageModelConfiguration configuration_;
};

// Builds the architecture "config.json" names and loads its weights. Every weight the model
// needs must be present with its shape and quantisation; a missing or misshapen one refuses the
// whole folder with an error naming it. Throws LanguageModelError (configuration, unknown
// architecture) and the weight loader's errors.
std::unique_ptr<LanguageModel> loadLanguageModel(const std::filesystem::path& folder);

} // namespace vell

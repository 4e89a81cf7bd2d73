#pragma once

// How the next token is chosen from a step's logits, and when generation stops.

#include <cstdint>
#include <optional>

namespace vell {

struct GenerateParameters {
    // Tokens to produce at most; none: until an end-of-sequence token.
    std::optional<std::int32_t> maxTokens;
    // 0 chooses the largest logit (greedy); above 0 samples from softmax(logits / temperature).
    float temperature = 0.6f;
    // Nucleus: keep the most probable tokens whose probabilities sum to at least this (1: all).
    float topP = 1.0f;
    // Keep only the k most probable tokens (0: all).
    std::int32_t topK = 0;
    // Drop tokens less probable than minP times the most probable one (0: none).
    float minP = 0.0f;
    // Above 1: logits of tokens among the last `repetitionContextSize` are pushed down
    // (positive ones divided, negative ones multiplied).
    std::optional<float> repetitionPenalty;
    std::int32_t repetitionContextSize = 20;
    // The sampler's random source; the same seed gives the same tokens.
    std::uint64_t seed = 0;
};

} // namespace vell

#pragma once

// Generation as a sequence of token ids: the prompt runs through the model once, then each
// call of `next` chooses a token, feeds it back and returns it. Stops after `maxTokens`.
// The caller decides what ends a reply (end-of-sequence ids); the iterator never looks at ids.

#include "VellMLXLanguage/Generation/LogitSampler.hpp"
#include "VellMLXLanguage/Model/LanguageModel.hpp"

#include <optional>
#include <vector>

namespace vell {

class TokenIterator {
public:
    // `cache` holds what comes before `prompt` (empty or a copied prefix); `prompt` may be
    // empty only when the cache is not, and then `lastLogits` must be the logits after it.
    TokenIterator(const LanguageModel& model, LanguageModelCache cache,
                  const std::vector<std::int32_t>& prompt, GenerateParameters parameters,
                  std::optional<std::vector<float>> lastLogits = std::nullopt);

    // The next token, or nothing once `maxTokens` tokens were produced.
    std::optional<std::int32_t> next();

    std::int32_t generatedCount() const { return generated_; }
    const LanguageModelCache& cache() const { return cache_; }

private:
    const LanguageModel& model_;
    LanguageModelCache cache_;
    GenerateParameters parameters_;
    LogitSampler sampler_;
    std::vector<std::int32_t> history_;
    std::vector<float> logits_;
    std::int32_t generated_ = 0;
};

} // namespace vell

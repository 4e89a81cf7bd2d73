#include "VellMLXLanguage/Generation/TokenIterator.hpp"

#include "VellMLXLanguage/Model/LanguageModelError.hpp"

namespace vell {

TokenIterator::TokenIterator(const LanguageModel& model, LanguageModelCache cache,
                             const std::vector<std::int32_t>& prompt, GenerateParameters parameters,
                             std::optional<std::vector<float>> lastLogits)
    : model_(model), cache_(std::move(cache)), parameters_(parameters), sampler_(parameters),
      history_(prompt) {
    if (!prompt.empty()) {
        logits_ = model_.forward(prompt, cache_);
    } else if (lastLogits) {
        logits_ = std::move(*lastLogits);
    } else {
        throw LanguageModelError("Generation needs a prompt or the logits after its cache");
    }
}

std::optional<std::int32_t> TokenIterator::next() {
    if (parameters_.maxTokens && generated_ >= *parameters_.maxTokens) {
        return std::nullopt;
    }
    const std::int32_t token = sampler_.choose(logits_, history_);
    ++generated_;
    history_.push_back(token);
    // The last token needs no forward pass of its own when nothing may follow it.
    if (!parameters_.maxTokens || generated_ < *parameters_.maxTokens) {
        logits_ = model_.forward({token}, cache_);
    }
    return token;
}

} // namespace vell

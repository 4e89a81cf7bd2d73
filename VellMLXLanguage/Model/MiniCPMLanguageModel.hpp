#pragma once

// MiniCPM's dense decoder: the Llama-style layers without key and query normalisation, with
// scaled embeddings, residual branches and logits. Built by loadLanguageModel.

#include "VellMLXLanguage/Model/LanguageModel.hpp"

namespace vell {

// The Liquid model: short-convolution and attention blocks, each followed by a gated
// feed-forward block; its convolution state travels in the cache.
std::unique_ptr<LanguageModel> loadLiquidLanguageModel(LanguageModelConfiguration configuration,
                                                       const std::filesystem::path& folder);

std::unique_ptr<LanguageModel> loadMiniCPMLanguageModel(LanguageModelConfiguration configuration,
                                                        const std::filesystem::path& folder);

} // namespace vell

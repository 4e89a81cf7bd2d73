#pragma once

// MiniCPM's dense decoder: the Llama-style layers without key and query normalisation, with
// scaled embeddings, residual branches and logits. Built by loadLanguageModel.

#include "VellMLXLanguage/Model/LanguageModel.hpp"

namespace vell {

std::unique_ptr<LanguageModel> loadMiniCPMLanguageModel(LanguageModelConfiguration configuration,
                                                        const std::filesystem::path& folder);

} // namespace vell

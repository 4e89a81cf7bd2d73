#include "VellMLXLanguage/Model/LanguageModelContainer.hpp"

namespace vell {

LanguageModelContainer::LanguageModelContainer(std::unique_ptr<LanguageModel> model,
                                               S1TokenizerBridge tokenizer)
    : model_(std::move(model)), tokenizer_(std::move(tokenizer)),
      eosTokenIds_(model_->configuration().eosTokenIds) {
    if (const auto id = tokenizer_.eosTokenId()) {
        eosTokenIds_.insert(*id);
    }
}

std::shared_ptr<LanguageModelContainer>
LanguageModelContainer::load(const std::filesystem::path& folder,
                             const LocalLanguageTokenizerLoader& loader) {
    S1TokenizerBridge tokenizer = loader.load(folder);
    auto model = loadLanguageModel(folder);
    return std::shared_ptr<LanguageModelContainer>(
        new LanguageModelContainer(std::move(model), std::move(tokenizer)));
}

} // namespace vell

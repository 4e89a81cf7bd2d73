#pragma once

// A loaded language model with its tokenizer: what the engines hold while their model is
// resident. Work on it runs through `perform`, one caller at a time.

#include "VellMLXLanguage/Model/LanguageModel.hpp"
#include "VellMLXLanguage/Tokenizer/LocalLanguageTokenizerLoader.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <set>

namespace vell {

class LanguageModelContainer {
public:
    struct Context {
        const LanguageModelConfiguration& configuration;
        const LanguageModel& model;
        const S1TokenizerBridge& tokenizer;
        // The configuration's end-of-sequence ids and the tokenizer's own.
        const std::set<std::int32_t>& eosTokenIds;
    };

    // The tokenizer first (a folder without usable tokenizer files fails before any weight is
    // read), then the model. Throws the loaders' errors.
    static std::shared_ptr<LanguageModelContainer> load(const std::filesystem::path& folder,
                                                        const LocalLanguageTokenizerLoader& loader);

    // Runs `work(context)` with exclusive access to the model.
    template <class Work> auto perform(Work&& work) {
        std::lock_guard lock(mutex_);
        return work(Context{model_->configuration(), *model_, tokenizer_, eosTokenIds_});
    }

private:
    LanguageModelContainer(std::unique_ptr<LanguageModel> model, S1TokenizerBridge tokenizer);

    std::mutex mutex_;
    std::unique_ptr<LanguageModel> model_;
    S1TokenizerBridge tokenizer_;
    std::set<std::int32_t> eosTokenIds_;
};

} // namespace vell

#include "VellMac/AppModel/EngineResidences.hpp"

#include "VellCore/Protocols/ModelResourceReleasing.hpp"

namespace vell {

void detail::releaseEngine(MainExecutor& main, std::shared_ptr<ModelResourceReleasing> engine) {
    spawn(main,
          [engine = std::move(engine)]() -> Task<void> { co_await engine->releaseResources(); });
}

PreparedASRSessionChoiceResolver::PreparedASRSessionChoiceResolver(bool settledOnSavedDictionary) {
    if (settledOnSavedDictionary) {
        terminal_ = PreparedASRSessionChoice::savedDictionary();
        settled_.resolve(*terminal_);
    }
}

PreparedASRSessionChoice PreparedASRSessionChoiceResolver::finish(PreparedASRSessionChoice choice) {
    bool first = false;
    PreparedASRSessionChoice result;
    {
        std::lock_guard lock(mutex_);
        if (!terminal_) {
            terminal_ = std::move(choice);
            first = true;
        }
        result = *terminal_;
    }
    if (first) {
        // The waiter is resumed outside the lock.
        settled_.resolve(result);
    }
    return result;
}

std::optional<PreparedASRSessionChoice> PreparedASRSessionChoiceResolver::terminalChoice() const {
    std::lock_guard lock(mutex_);
    return terminal_;
}

Task<PreparedASRSessionChoice> PreparedASRSessionChoiceResolver::resolve() const {
    const OneShot<PreparedASRSessionChoice> settled = settled_;
    PreparedASRSessionChoice choice = co_await settled.value();
    co_return choice;
}

ScreenVocabularyPreparationContext::ScreenVocabularyPreparationContext(
    std::shared_ptr<SessionVocabularySealing> vocabularyResolver,
    std::shared_ptr<PreparedASRSessionChoiceResolver> choice)
    : vocabularyResolver_(std::move(vocabularyResolver)), choice_(std::move(choice)) {}

void ScreenVocabularyPreparationContext::track(TaskHandle<void> task) {
    {
        std::lock_guard lock(mutex_);
        if (!sealed_) {
            tasks_.push_back(std::move(task));
            return;
        }
    }
    task.cancel();
}

void ScreenVocabularyPreparationContext::seal() {
    if (choice_) {
        choice_->finish(PreparedASRSessionChoice::savedDictionary());
    }
    if (vocabularyResolver_) {
        vocabularyResolver_->seal();
    }
    std::vector<TaskHandle<void>> tasks;
    {
        std::lock_guard lock(mutex_);
        sealed_ = true;
        tasks.swap(tasks_);
    }
    for (const auto& task : tasks) {
        task.cancel();
    }
}

bool ScreenVocabularyPreparationContext::isSealed() const {
    std::lock_guard lock(mutex_);
    return sealed_;
}

std::size_t ScreenVocabularyPreparationContext::trackedCount() const {
    std::lock_guard lock(mutex_);
    return tasks_.size();
}

std::optional<VocabularyStrategyDescriptor>
preferredVocabularyStrategy(const std::optional<ASRModelDescriptor>& descriptor) {
    if (!descriptor) {
        return std::nullopt;
    }
    const VocabularyCapabilities& capabilities = descriptor->resolvedVocabularyCapabilities();
    if (!capabilities.preferredMechanism) {
        return std::nullopt;
    }
    for (const auto& strategy : capabilities.availableStrategies()) {
        if (strategy.mechanism == *capabilities.preferredMechanism) {
            return strategy;
        }
    }
    return std::nullopt;
}

} // namespace vell

#pragma once

// The dictation screens' model of the running application: what the app model publishes, and
// the dictation history, statistics, dictionary and snippets read from and written to the store
// off the main thread. The pages reload what they show through it; every store answer lands on
// the main thread and announces a change. Main thread only.

#include "VellMac/Dictation/AppModelScreensBase.hpp"

#include <memory>

namespace vell {

namespace storage {
class SQLiteStore;
}
class MainExecutor;
class ModelSelection;
class ModelStoreAccess;

class LiveDictationScreens final : public AppModelScreensBase {
public:
    LiveDictationScreens(MainExecutor& main, std::shared_ptr<AppModel> model, AppSettings& settings,
                         std::shared_ptr<ModelSelection> selection,
                         std::shared_ptr<ModelStoreAccess> modelStore,
                         std::shared_ptr<storage::SQLiteStore> store);
    ~LiveDictationScreens() override;

    Subscription subscribeChanges(std::function<void()> changed) override;

    std::vector<DictationHistoryRow> history() const override;
    bool historyIsLoading() const override;
    bool historyHasMore() const override;
    bool historyReachedWindowLimit() const override;
    std::optional<std::string> loadedHistorySearchQuery() const override;
    DictationStatistics dictationStatistics() const override;
    std::optional<DictationDeliveryFeedback> lastDictationDelivery() const override;
    std::optional<PreparationSummary> ambientPreparation() const override;
    void reloadHistoryIfNeeded(const std::string& query) override;
    void loadMoreHistory() override;
    void deleteHistoryRecord(const DictationHistoryRow& row) override;
    void copyTranscript(const std::string& text) override;

    std::optional<ASRModelDescriptor> selectedDescriptor() const override;
    void setCustomVocabularyEnabled(bool enabled) override;
    void setScreenContextVocabularyEnabled(bool enabled) override;
    void setDictionaryStrength(int value) override;

    std::vector<DictionaryTerm> dictionaryTerms() const override;
    std::vector<DictionaryTerm> dictionaryTermsForDisplay() const override;
    std::string dictionaryMessage() const override;
    void addDictionaryTerm(const std::string& canonical, StoreCompletion done) override;
    void updateDictionaryTerm(const DictionaryTerm& term, const std::string& canonical,
                              StoreCompletion done) override;
    void deleteDictionaryTerm(const DictionaryTerm& term) override;

    std::vector<Snippet> snippets() const override;
    std::string snippetMessage() const override;
    void addSnippet(const std::string& trigger, const std::string& expansion,
                    StoreCompletion done) override;
    void updateSnippet(const Snippet& snippet, const std::string& trigger,
                       const std::string& expansion, StoreCompletion done) override;
    void deleteSnippet(const Snippet& snippet) override;

    ModelAvailabilityMap modelAvailability() const override;
    void selectDictationStyle(DictationStyle style) override;
    void setAppDictationStyleOverride(const AppDictationStyleOverride& rule) override;
    bool hasConfiguredStyledDictationRule() const override;
    void releaseCleanupResourcesNowIfIdle() override;

    // The state the store answers fill; shared with the tasks that fill it.
    struct State;

private:
    MainExecutor& main_;
    std::shared_ptr<ModelSelection> selection_;
    std::shared_ptr<ModelStoreAccess> modelStore_;
    std::shared_ptr<State> state_;
    Subscription modelChanges_;
    Subscription historyFollower_;
};

} // namespace vell

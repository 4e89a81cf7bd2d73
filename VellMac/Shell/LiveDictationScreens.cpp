#include "VellMac/Shell/LiveDictationScreens.hpp"

#include "VellCore/Calendar/Calendar.hpp"
#include "VellCore/Concurrency/MainExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Dictation/SnippetExpander.hpp"
#include "VellMac/Models/ModelSelection.hpp"
#include "VellMac/Models/ModelStoreAccess.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <exception>

namespace vell {

namespace {

// Rows fetched per page, and the most rows the page keeps loaded (it asks for a narrower search
// beyond that).
constexpr std::int64_t historyPageSize = 50;
constexpr std::size_t historyWindowLimit = 1000;
// The dashboard's figures cover the last year.
constexpr std::int64_t statisticsDays = 366;

std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& caught) {
        return caught.what();
    } catch (...) {
        return "An unexpected error occurred.";
    }
}

} // namespace

struct LiveDictationScreens::State {
    std::shared_ptr<storage::SQLiteStore> store;
    std::weak_ptr<AppModel> model;
    ChangeAnnouncement changes;

    std::vector<DictationHistoryRow> rows;
    std::optional<std::string> loadedQuery;
    std::optional<HistoryPageCursor> nextCursor;
    bool loading = false;
    // A reload makes the answers of the loads before it stale.
    std::uint64_t generation = 0;
    DictationStatistics statistics;
    std::vector<DictionaryTerm> terms;
    std::string dictionaryMessage;
    std::vector<Snippet> snippets;
    std::string snippetMessage;
    std::vector<TaskHandle<void>> work;
    // False once the screens' model is gone (a queued job may still hold this state).
    bool owned = true;

    void start(MainExecutor& main, Task<void> task) {
        std::erase_if(work, [](const TaskHandle<void>& handle) { return handle.isDone(); });
        work.push_back(spawn(main, std::move(task)));
    }
};

namespace {

using State = LiveDictationScreens::State;

Task<void> loadHistory(std::shared_ptr<State> state, std::string query,
                       std::optional<HistoryPageCursor> after, std::uint64_t generation) {
    std::optional<HistoryRowPage> page;
    try {
        page = co_await state->store->rowPage(query, after, historyPageSize);
    } catch (...) {
    }
    if (generation != state->generation) {
        co_return;
    }
    state->loading = false;
    if (page) {
        state->rows.insert(state->rows.end(), page->rows.begin(), page->rows.end());
        state->nextCursor = page->nextCursor;
    } else {
        state->nextCursor.reset();
    }
    state->changes.fire();
}

Task<void> loadStatistics(std::shared_ptr<State> state) {
    const Calendar calendar = Calendar::current();
    const Date today = calendar.startOfDay(Date::now());
    const Date since = calendar.addingDays(-statisticsDays, today).value_or(today);
    try {
        state->statistics = co_await state->store->statistics(calendar, since);
    } catch (...) {
    }
    state->changes.fire();
}

Task<void> loadDictionary(std::shared_ptr<State> state) {
    try {
        state->terms = co_await state->store->terms();
        state->dictionaryMessage.clear();
    } catch (...) {
        state->dictionaryMessage =
            "Could not load dictionary: " + describe(std::current_exception());
    }
    state->changes.fire();
}

Task<void> loadSnippets(std::shared_ptr<State> state) {
    try {
        state->snippets = co_await state->store->snippets();
        state->snippetMessage.clear();
        // Dictation expands what the list now holds.
        if (auto model = state->model.lock()) {
            model->snippetExpander = std::make_shared<SnippetExpander>(state->snippets);
        }
    } catch (...) {
        state->snippetMessage = "Could not load snippets: " + describe(std::current_exception());
    }
    state->changes.fire();
}

// A write, then the list reloaded; `done` hears the write's failure.
Task<void> writeTerm(std::shared_ptr<State> state, DictionaryTerm term, bool remove,
                     StoreCompletion done) {
    std::optional<std::string> failure;
    try {
        if (remove) {
            co_await state->store->deleteTerm(term.id);
        } else {
            co_await state->store->upsert(std::move(term));
        }
    } catch (...) {
        failure = describe(std::current_exception());
    }
    co_await loadDictionary(state);
    if (failure && !done) {
        state->dictionaryMessage = *failure;
        state->changes.fire();
    }
    if (done) {
        done(failure);
    }
}

Task<void> writeSnippet(std::shared_ptr<State> state, Snippet snippet, bool remove,
                        StoreCompletion done) {
    std::optional<std::string> failure;
    try {
        if (remove) {
            co_await state->store->deleteSnippet(snippet.id);
        } else {
            co_await state->store->saveSnippet(snippet.validated());
        }
    } catch (...) {
        failure = describe(std::current_exception());
    }
    co_await loadSnippets(state);
    if (failure && !done) {
        state->snippetMessage = *failure;
        state->changes.fire();
    }
    if (done) {
        done(failure);
    }
}

Task<void> deleteRecord(std::shared_ptr<State> state, UUID id) {
    try {
        co_await state->store->deleteRecord(id);
    } catch (...) {
        co_return;
    }
    std::erase_if(state->rows, [&id](const DictationHistoryRow& row) { return row.id == id; });
    state->changes.fire();
    co_await loadStatistics(state);
}

} // namespace

LiveDictationScreens::LiveDictationScreens(MainExecutor& main, std::shared_ptr<AppModel> model,
                                           AppSettings& settings,
                                           std::shared_ptr<ModelSelection> selection,
                                           std::shared_ptr<ModelStoreAccess> modelStore,
                                           std::shared_ptr<storage::SQLiteStore> store)
    : AppModelScreensBase(model, settings), main_(main), selection_(std::move(selection)),
      modelStore_(std::move(modelStore)), state_(std::make_shared<State>()) {
    state_->store = std::move(store);
    state_->model = model;
    modelChanges_ = model->objectWillChange.subscribe([state = state_] { state->changes.fire(); });
    // A finished dictation adds a record: the history and its figures follow it, once the
    // delivery has been stored.
    historyFollower_ = model->lastDictationDelivery.subscribe([this](const auto&) {
        main_.schedule([weak = std::weak_ptr<State>(state_), this] {
            auto state = weak.lock();
            if (!state || !state->owned) {
                return;
            }
            if (state_->loadedQuery) {
                const std::string query = *state_->loadedQuery;
                state_->loadedQuery.reset();
                reloadHistoryIfNeeded(query);
            }
            state_->start(main_, loadStatistics(state_));
        });
    });
    state_->start(main_, loadStatistics(state_));
    state_->start(main_, loadDictionary(state_));
    state_->start(main_, loadSnippets(state_));
}

LiveDictationScreens::~LiveDictationScreens() {
    state_->owned = false;
    for (auto& handle : state_->work) {
        handle.cancel();
    }
}

Subscription LiveDictationScreens::subscribeChanges(std::function<void()> changed) {
    return state_->changes.subscribe(std::move(changed));
}

std::vector<DictationHistoryRow> LiveDictationScreens::history() const {
    return state_->rows;
}
bool LiveDictationScreens::historyIsLoading() const {
    return state_->loading;
}
bool LiveDictationScreens::historyHasMore() const {
    return state_->nextCursor.has_value() && !historyReachedWindowLimit();
}
bool LiveDictationScreens::historyReachedWindowLimit() const {
    return state_->nextCursor.has_value() && state_->rows.size() >= historyWindowLimit;
}
std::optional<std::string> LiveDictationScreens::loadedHistorySearchQuery() const {
    return state_->loadedQuery;
}
DictationStatistics LiveDictationScreens::dictationStatistics() const {
    return state_->statistics;
}
std::optional<DictationDeliveryFeedback> LiveDictationScreens::lastDictationDelivery() const {
    return const_cast<LiveDictationScreens*>(this)->model().lastDictationDelivery.get();
}
std::optional<PreparationSummary> LiveDictationScreens::ambientPreparation() const {
    // The model store's preparation summary is not published to the app yet.
    return std::nullopt;
}

void LiveDictationScreens::reloadHistoryIfNeeded(const std::string& query) {
    if (state_->loadedQuery == query) {
        return;
    }
    ++state_->generation;
    state_->loadedQuery = query;
    state_->rows.clear();
    state_->nextCursor.reset();
    state_->loading = true;
    state_->start(main_, loadHistory(state_, query, std::nullopt, state_->generation));
}

void LiveDictationScreens::loadMoreHistory() {
    if (state_->loading || !historyHasMore() || !state_->loadedQuery) {
        return;
    }
    state_->loading = true;
    state_->start(
        main_, loadHistory(state_, *state_->loadedQuery, state_->nextCursor, state_->generation));
}

void LiveDictationScreens::deleteHistoryRecord(const DictationHistoryRow& row) {
    state_->start(main_, deleteRecord(state_, row.id));
}

void LiveDictationScreens::copyTranscript(const std::string& text) {
    model().copyTranscript(text);
}

std::optional<ASRModelDescriptor> LiveDictationScreens::selectedDescriptor() const {
    return selection_->selectedDescriptor();
}
void LiveDictationScreens::setCustomVocabularyEnabled(bool enabled) {
    selection_->setCustomVocabularyEnabled(enabled);
}
void LiveDictationScreens::setScreenContextVocabularyEnabled(bool enabled) {
    selection_->setScreenContextVocabularyEnabled(enabled);
}
void LiveDictationScreens::setDictionaryStrength(int value) {
    selection_->setDictionaryStrength(value);
}

std::vector<DictionaryTerm> LiveDictationScreens::dictionaryTerms() const {
    return state_->terms;
}
std::vector<DictionaryTerm> LiveDictationScreens::dictionaryTermsForDisplay() const {
    return DictionaryTerm::displayOrder(state_->terms);
}
std::string LiveDictationScreens::dictionaryMessage() const {
    return state_->dictionaryMessage;
}

void LiveDictationScreens::addDictionaryTerm(const std::string& canonical, StoreCompletion done) {
    DictionaryTerm term;
    term.id = UUID::random();
    term.canonical = canonical;
    term.createdAt = Date::now();
    term.updatedAt = term.createdAt;
    state_->start(main_, writeTerm(state_, std::move(term), false, std::move(done)));
}
void LiveDictationScreens::updateDictionaryTerm(const DictionaryTerm& term,
                                                const std::string& canonical,
                                                StoreCompletion done) {
    DictionaryTerm changed = term;
    changed.canonical = canonical;
    state_->start(main_, writeTerm(state_, std::move(changed), false, std::move(done)));
}
void LiveDictationScreens::deleteDictionaryTerm(const DictionaryTerm& term) {
    state_->start(main_, writeTerm(state_, term, true, {}));
}

std::vector<Snippet> LiveDictationScreens::snippets() const {
    return state_->snippets;
}
std::string LiveDictationScreens::snippetMessage() const {
    return state_->snippetMessage;
}

void LiveDictationScreens::addSnippet(const std::string& trigger, const std::string& expansion,
                                      StoreCompletion done) {
    auto snippet = Snippet::make(UUID::random(), trigger, expansion, Date::now());
    state_->start(main_, writeSnippet(state_, std::move(snippet), false, std::move(done)));
}
void LiveDictationScreens::updateSnippet(const Snippet& snippet, const std::string& trigger,
                                         const std::string& expansion, StoreCompletion done) {
    Snippet changed = snippet;
    changed.trigger = trigger;
    changed.expansion = expansion;
    state_->start(main_, writeSnippet(state_, std::move(changed), false, std::move(done)));
}
void LiveDictationScreens::deleteSnippet(const Snippet& snippet) {
    state_->start(main_, writeSnippet(state_, snippet, true, {}));
}

ModelAvailabilityMap LiveDictationScreens::modelAvailability() const {
    return modelStore_->availability();
}
void LiveDictationScreens::selectDictationStyle(DictationStyle style) {
    selection_->selectDictationStyle(style);
}
void LiveDictationScreens::setAppDictationStyleOverride(const AppDictationStyleOverride& rule) {
    selection_->setAppDictationStyleOverride(rule);
}
bool LiveDictationScreens::hasConfiguredStyledDictationRule() const {
    return const_cast<LiveDictationScreens*>(this)->model().hasConfiguredStyledDictationRule();
}
void LiveDictationScreens::releaseCleanupResourcesNowIfIdle() {
    model().releaseCleanupResourcesNowIfIdle();
}

} // namespace vell

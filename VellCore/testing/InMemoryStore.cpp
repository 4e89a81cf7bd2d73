#include "VellCore/testing/InMemoryStore.hpp"

#include <algorithm>

namespace vell::testing {
namespace {

// Replaces the element with the same id, or appends.
template <class T, class Key> void replaceOrAppend(std::vector<T>& items, T item, Key key) {
    auto found = std::find_if(items.begin(), items.end(),
                              [&](const T& stored) { return key(stored) == key(item); });
    if (found != items.end()) {
        *found = std::move(item);
    } else {
        items.push_back(std::move(item));
    }
}

template <class T, class Key, class ID> void removeAll(std::vector<T>& items, Key key, const ID& id) {
    std::erase_if(items, [&](const T& stored) { return key(stored) == id; });
}

} // namespace

std::vector<std::string> InMemoryStore::calls() const {
    std::lock_guard lock(controlMutex_);
    return calls_;
}

std::size_t InMemoryStore::callCount(const std::string& operation) const {
    std::lock_guard lock(controlMutex_);
    return static_cast<std::size_t>(std::count(calls_.begin(), calls_.end(), operation));
}

void InMemoryStore::clearCalls() {
    std::lock_guard lock(controlMutex_);
    calls_.clear();
}

void InMemoryStore::failNext(const std::string& operation, std::exception_ptr error) {
    std::lock_guard lock(controlMutex_);
    failures_[operation] = std::move(error);
}

void InMemoryStore::enter(const std::string& operation) {
    std::exception_ptr failure;
    {
        std::lock_guard lock(controlMutex_);
        calls_.push_back(operation);
        if (auto found = failures_.find(operation); found != failures_.end()) {
            failure = found->second;
            failures_.erase(found);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

// ---- HistoryStoring ----

Task<std::vector<DictationRecord>> InMemoryStore::records() {
    co_await resumeOn(executor_);
    enter("records");
    co_return records_;
}

Task<void> InMemoryStore::append(DictationRecord record) {
    co_await resumeOn(executor_);
    enter("append(record)");
    replaceOrAppend(records_, std::move(record), [](const DictationRecord& r) { return r.id; });
}

Task<void> InMemoryStore::deleteRecord(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteRecord");
    removeAll(records_, [](const DictationRecord& r) { return r.id; }, id);
}

// ---- MeetingStoring ----

Task<std::vector<MeetingCaptureArtifact>> InMemoryStore::captures() {
    co_await resumeOn(executor_);
    enter("captures");
    co_return captures_;
}

Task<void> InMemoryStore::append(MeetingCaptureArtifact capture) {
    co_await resumeOn(executor_);
    enter("append(capture)");
    replaceOrAppend(captures_, std::move(capture), [](const MeetingCaptureArtifact& c) { return c.id; });
}

Task<void> InMemoryStore::deleteCapture(ArtifactID id) {
    co_await resumeOn(executor_);
    enter("deleteCapture");
    removeAll(captures_, [](const MeetingCaptureArtifact& c) { return c.id; }, id);
}

// ---- MeetingAnalysisStoring ----

Task<std::vector<MeetingAnalysisRecord>> InMemoryStore::analysisRecords() {
    co_await resumeOn(executor_);
    enter("analysisRecords");
    co_return analyses_;
}

Task<void> InMemoryStore::append(MeetingAnalysisRecord record) {
    co_await resumeOn(executor_);
    enter("append(analysis)");
    replaceOrAppend(analyses_, std::move(record), [](const MeetingAnalysisRecord& r) { return r.id; });
}

Task<void> InMemoryStore::deleteAnalysis(ArtifactID id) {
    co_await resumeOn(executor_);
    enter("deleteAnalysis");
    removeAll(analyses_, [](const MeetingAnalysisRecord& r) { return r.id; }, id);
}

// ---- DictionaryStoring ----

Task<std::vector<DictionaryTerm>> InMemoryStore::terms() {
    co_await resumeOn(executor_);
    enter("terms");
    co_return terms_;
}

Task<std::string> InMemoryStore::revision() {
    co_await resumeOn(executor_);
    enter("revision");
    co_return std::to_string(dictionaryRevision_);
}

Task<void> InMemoryStore::upsert(DictionaryTerm term) {
    co_await resumeOn(executor_);
    enter("upsert(term)");
    replaceOrAppend(terms_, std::move(term), [](const DictionaryTerm& t) { return t.id; });
    ++dictionaryRevision_;
}

Task<void> InMemoryStore::deleteTerm(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteTerm");
    removeAll(terms_, [](const DictionaryTerm& t) { return t.id; }, id);
    ++dictionaryRevision_;
}

// ---- SnippetStoring ----

Task<std::vector<Snippet>> InMemoryStore::snippets() {
    co_await resumeOn(executor_);
    enter("snippets");
    co_return snippets_;
}

Task<void> InMemoryStore::saveSnippet(Snippet snippet) {
    co_await resumeOn(executor_);
    enter("saveSnippet");
    replaceOrAppend(snippets_, std::move(snippet), [](const Snippet& s) { return s.id; });
}

Task<void> InMemoryStore::deleteSnippet(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteSnippet");
    removeAll(snippets_, [](const Snippet& s) { return s.id; }, id);
}

// ---- CalendarEventStoring ----

Task<CalendarEventCache> InMemoryStore::calendarEventCache() {
    co_await resumeOn(executor_);
    enter("calendarEventCache");
    co_return calendarEvents_;
}

Task<void> InMemoryStore::replaceCalendarEvents(std::vector<CalendarEventSnapshot> events,
                                                std::string accountID, Date syncedAt) {
    co_await resumeOn(executor_);
    enter("replaceCalendarEvents");
    calendarEvents_ = CalendarEventCache{std::move(accountID), syncedAt, std::move(events)};
}

Task<void> InMemoryStore::clearCalendarEvents() {
    co_await resumeOn(executor_);
    enter("clearCalendarEvents");
    calendarEvents_ = CalendarEventCache{};
}

} // namespace vell::testing

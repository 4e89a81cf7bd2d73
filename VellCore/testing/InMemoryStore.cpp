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

// ---- NoteStoring ----

Task<std::vector<NoteDocument>> InMemoryStore::notes() {
    co_await resumeOn(executor_);
    enter("notes");
    co_return notes_;
}

Task<void> InMemoryStore::upsert(NoteDocument note) {
    co_await resumeOn(executor_);
    enter("upsert(note)");
    replaceOrAppend(notes_, std::move(note), [](const NoteDocument& n) { return n.id; });
}

Task<std::optional<NoteDocument>>
InMemoryStore::updateContents(ArtifactID id, std::string title, std::string userNotes,
                              std::optional<Bytes> userNotesRTF,
                              std::optional<std::vector<NoteMoment>> noteMoments,
                              std::string transcript, Date updatedAt) {
    co_await resumeOn(executor_);
    enter("updateContents");
    for (NoteDocument& note : notes_) {
        if (note.id == id) {
            note.title = std::move(title);
            note.replaceUserNotes(std::move(userNotes), std::move(userNotesRTF));
            if (noteMoments) {
                note.noteMoments = std::move(*noteMoments);
            }
            note.transcript = std::move(transcript);
            note.updatedAt = updatedAt;
            co_return std::optional<NoteDocument>(note);
        }
    }
    co_return std::nullopt;
}

Task<NoteDocument> InMemoryStore::noteOrCreate(NoteDocument note) {
    co_await resumeOn(executor_);
    enter("noteOrCreate");
    if (note.calendarEvent) {
        const std::string key = note.calendarEvent->eventKey();
        for (const NoteDocument& stored : notes_) {
            if (stored.calendarEvent && stored.calendarEvent->eventKey() == key) {
                co_return stored;
            }
        }
    }
    replaceOrAppend(notes_, note, [](const NoteDocument& n) { return n.id; });
    co_return note;
}

Task<std::optional<NoteDocument>> InMemoryStore::noteWithCalendarEventKey(std::string calendarEventKey) {
    co_await resumeOn(executor_);
    enter("noteWithCalendarEventKey");
    for (const NoteDocument& stored : notes_) {
        if (stored.calendarEvent && stored.calendarEvent->eventKey() == calendarEventKey) {
            co_return std::optional<NoteDocument>(stored);
        }
    }
    co_return std::nullopt;
}

Task<void> InMemoryStore::deleteNote(ArtifactID id) {
    co_await resumeOn(executor_);
    enter("deleteNote");
    removeAll(notes_, [](const NoteDocument& n) { return n.id; }, id);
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

// ---- CommandStoring ----

Task<std::vector<CommandDefinition>> InMemoryStore::commands() {
    co_await resumeOn(executor_);
    enter("commands");
    co_return commands_;
}

Task<void> InMemoryStore::installDefaultCommands(std::vector<CommandDefinition> commands) {
    co_await resumeOn(executor_);
    enter("installDefaultCommands");
    for (CommandDefinition& command : commands) {
        replaceOrAppend(commands_, std::move(command), [](const CommandDefinition& c) { return c.id; });
    }
}

Task<void> InMemoryStore::saveCommand(CommandDefinition command) {
    co_await resumeOn(executor_);
    enter("saveCommand");
    replaceOrAppend(commands_, std::move(command), [](const CommandDefinition& c) { return c.id; });
}

namespace {

CommandDefinition* findCommand(std::vector<CommandDefinition>& commands, const UUID& id) {
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const CommandDefinition& c) { return c.id == id; });
    return found == commands.end() ? nullptr : &*found;
}

// The check is asked at the moment of the write, never kept.
void requireAuthorized(const CommandStoring::AuthorizationCheck& authorized) {
    if (!authorized || !authorized()) {
        throw InMemoryStoreError("The command change was not authorized.");
    }
}

} // namespace

Task<void> InMemoryStore::createAuthoredCommand(CommandDefinition command,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("createAuthoredCommand");
    if (findCommand(commands_, command.id) != nullptr) {
        throw InMemoryStoreError("A command with this identifier already exists.");
    }
    requireAuthorized(authorized);
    commands_.push_back(std::move(command));
}

Task<void> InMemoryStore::updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("updateAuthoredCommand");
    CommandDefinition* stored = findCommand(commands_, command.id);
    if (stored == nullptr || stored->revision != expectedRevision) {
        throw InMemoryStoreError("The command changed since it was read.");
    }
    requireAuthorized(authorized);
    *stored = std::move(command);
}

Task<void> InMemoryStore::deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("deleteAuthoredCommand");
    CommandDefinition* stored = findCommand(commands_, id);
    if (stored == nullptr || stored->revision != expectedRevision) {
        throw InMemoryStoreError("The command changed since it was read.");
    }
    requireAuthorized(authorized);
    removeAll(commands_, [](const CommandDefinition& c) { return c.id; }, id);
}

Task<void> InMemoryStore::deleteCommand(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteCommand");
    removeAll(commands_, [](const CommandDefinition& c) { return c.id; }, id);
}

Task<std::vector<CommandRun>> InMemoryStore::commandRuns() {
    co_await resumeOn(executor_);
    enter("commandRuns");
    co_return commandRuns_;
}

Task<void> InMemoryStore::saveCommandRun(CommandRun run) {
    co_await resumeOn(executor_);
    enter("saveCommandRun");
    commandRuns_.push_back(std::move(run));
}

Task<void> InMemoryStore::deleteCommandRuns() {
    co_await resumeOn(executor_);
    enter("deleteCommandRuns");
    commandRuns_.clear();
}

// ---- LauncherStoring ----

Task<std::optional<LauncherSettings>> InMemoryStore::launcherSettings() {
    co_await resumeOn(executor_);
    enter("launcherSettings");
    co_return launcherSettings_;
}

Task<void> InMemoryStore::saveLauncherSettings(LauncherSettings settings) {
    co_await resumeOn(executor_);
    enter("saveLauncherSettings");
    launcherSettings_ = std::move(settings);
}

Task<std::vector<LauncherHistoryEntry>> InMemoryStore::launcherHistory() {
    co_await resumeOn(executor_);
    enter("launcherHistory");
    co_return launcherHistory_;
}

Task<void> InMemoryStore::saveLauncherHistory(LauncherHistoryEntry entry) {
    co_await resumeOn(executor_);
    enter("saveLauncherHistory");
    replaceOrAppend(launcherHistory_, std::move(entry), [](const LauncherHistoryEntry& e) { return e.id; });
}

Task<void> InMemoryStore::deleteLauncherHistory() {
    co_await resumeOn(executor_);
    enter("deleteLauncherHistory");
    launcherHistory_.clear();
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

#include "VellCore/testing/InMemoryStore.hpp"

#include "VellCore/Commands/CommandAuthoringError.hpp"
#include "VellCore/Commands/CommandError.hpp"
#include "VellCore/Diagnostics/LocalStorageFailure.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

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

template <class T, class Key, class ID>
void removeAll(std::vector<T>& items, Key key, const ID& id) {
    std::erase_if(items, [&](const T& stored) { return key(stored) == id; });
}

// The order of SQLite's "COLLATE NOCASE": bytes compared with ASCII letters folded to small.
bool asciiCaseInsensitiveLess(std::string_view a, std::string_view b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto fold = [](char c) {
            return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        };
        return fold(x) < fold(y);
    });
}

template <class T, class Text> std::vector<T> sortedBy(std::vector<T> items, Text text) {
    std::stable_sort(items.begin(), items.end(), [&](const T& a, const T& b) {
        return asciiCaseInsensitiveLess(text(a), text(b));
    });
    return items;
}

// The journal (command runs, launcher history) keeps times as whole milliseconds since 1970:
// a time outside what that count holds is refused.
void requireJournalTime(Date date) {
    const double milliseconds = std::trunc(date.timeIntervalSince1970() * 1000.0);
    constexpr double limit = 9223372036854775808.0;
    if (!(milliseconds >= -limit && milliseconds < limit)) {
        throw VellError::storageFailure("The record's time cannot be stored.", std::nullopt);
    }
}

// A note may take a calendar event only when no other note holds it.
void requireOwnCalendarEvent(const std::vector<NoteDocument>& notes, const NoteDocument& note) {
    if (!note.calendarEvent) {
        return;
    }
    const std::string key = note.calendarEvent->eventKey();
    for (const NoteDocument& stored : notes) {
        if (stored.id != note.id && stored.calendarEvent &&
            stored.calendarEvent->eventKey() == key) {
            throw VellError::storageFailure("Another note already belongs to this calendar event.",
                                            std::nullopt);
        }
    }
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
    std::vector<NoteDocument> newestFirst = notes_;
    std::stable_sort(
        newestFirst.begin(), newestFirst.end(),
        [](const NoteDocument& a, const NoteDocument& b) { return a.updatedAt > b.updatedAt; });
    co_return newestFirst;
}

Task<void> InMemoryStore::upsert(NoteDocument note) {
    co_await resumeOn(executor_);
    enter("upsert(note)");
    requireOwnCalendarEvent(notes_, note);
    replaceOrAppend(notes_, std::move(note), [](const NoteDocument& n) { return n.id; });
}

Task<std::optional<NoteDocument>> InMemoryStore::updateContents(
    ArtifactID id, std::string title, std::string userNotes, std::optional<Bytes> userNotesRTF,
    std::optional<std::vector<NoteMoment>> noteMoments, std::string transcript, Date updatedAt) {
    co_await resumeOn(executor_);
    enter("updateContents");
    for (NoteDocument& note : notes_) {
        if (note.id == id) {
            note.title = std::move(title);
            note.replaceUserNotes(std::move(userNotes), std::move(userNotesRTF));
            if (noteMoments) {
                note.noteMoments = std::move(*noteMoments);
            }
            // A meeting note's text always follows its transcript document.
            note.transcript = note.meetingTranscript ? note.meetingTranscript->plainText()
                                                     : std::move(transcript);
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
        // A note for an event is only ever created: a stored note of the same id is refused
        // as the real store's insert refuses it.
        for (const NoteDocument& stored : notes_) {
            if (stored.id == note.id) {
                throw LocalStorageFailure(19, "UNIQUE constraint failed: notes.id");
            }
        }
    }
    replaceOrAppend(notes_, note, [](const NoteDocument& n) { return n.id; });
    co_return note;
}

Task<std::optional<NoteDocument>>
InMemoryStore::noteWithCalendarEventKey(std::string calendarEventKey) {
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
    removeAll(
        notes_, [](const NoteDocument& n) { return n.id; }, id);
}

// ---- HistoryStoring ----

Task<std::vector<DictationRecord>> InMemoryStore::records() {
    co_await resumeOn(executor_);
    enter("records");
    std::vector<DictationRecord> newestFirst = records_;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const DictationRecord& a, const DictationRecord& b) {
                         return a.createdAt > b.createdAt;
                     });
    co_return newestFirst;
}

Task<void> InMemoryStore::append(DictationRecord record) {
    co_await resumeOn(executor_);
    enter("append(record)");
    replaceOrAppend(records_, std::move(record), [](const DictationRecord& r) { return r.id; });
}

Task<void> InMemoryStore::deleteRecord(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteRecord");
    removeAll(
        records_, [](const DictationRecord& r) { return r.id; }, id);
}

// ---- MeetingStoring ----

Task<std::vector<MeetingCaptureArtifact>> InMemoryStore::captures() {
    co_await resumeOn(executor_);
    enter("captures");
    std::vector<MeetingCaptureArtifact> newestFirst = captures_;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const MeetingCaptureArtifact& a, const MeetingCaptureArtifact& b) {
                         return a.startedAt > b.startedAt;
                     });
    co_return newestFirst;
}

Task<void> InMemoryStore::append(MeetingCaptureArtifact capture) {
    co_await resumeOn(executor_);
    enter("append(capture)");
    replaceOrAppend(captures_, std::move(capture),
                    [](const MeetingCaptureArtifact& c) { return c.id; });
}

Task<void> InMemoryStore::deleteCapture(ArtifactID id) {
    co_await resumeOn(executor_);
    enter("deleteCapture");
    removeAll(
        captures_, [](const MeetingCaptureArtifact& c) { return c.id; }, id);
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
    replaceOrAppend(analyses_, std::move(record),
                    [](const MeetingAnalysisRecord& r) { return r.id; });
}

Task<void> InMemoryStore::deleteAnalysis(ArtifactID id) {
    co_await resumeOn(executor_);
    enter("deleteAnalysis");
    removeAll(
        analyses_, [](const MeetingAnalysisRecord& r) { return r.id; }, id);
}

// ---- DictionaryStoring ----

Task<std::vector<DictionaryTerm>> InMemoryStore::terms() {
    co_await resumeOn(executor_);
    enter("terms");
    co_return sortedBy(terms_,
                       [](const DictionaryTerm& t) -> std::string_view { return t.canonical; });
}

Task<std::string> InMemoryStore::revision() {
    co_await resumeOn(executor_);
    enter("revision");
    co_return std::to_string(dictionaryRevision_);
}

Task<void> InMemoryStore::upsert(DictionaryTerm term) {
    co_await resumeOn(executor_);
    enter("upsert(term)");
    const std::string_view trimmed = text::trimmingWhitespacesAndNewlines(term.canonical);
    if (trimmed.empty()) {
        co_return; // nothing stored
    }
    term.canonical = std::string(trimmed);
    term.updatedAt = Date::now();
    replaceOrAppend(terms_, std::move(term), [](const DictionaryTerm& t) { return t.id; });
    ++dictionaryRevision_;
}

Task<void> InMemoryStore::deleteTerm(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteTerm");
    removeAll(
        terms_, [](const DictionaryTerm& t) { return t.id; }, id);
    ++dictionaryRevision_;
}

// ---- SnippetStoring ----

Task<std::vector<Snippet>> InMemoryStore::snippets() {
    co_await resumeOn(executor_);
    enter("snippets");
    co_return sortedBy(snippets_, [](const Snippet& s) -> std::string_view { return s.trigger; });
}

Task<void> InMemoryStore::saveSnippet(Snippet snippet) {
    co_await resumeOn(executor_);
    enter("saveSnippet");
    Snippet stored = snippet.validated();
    stored.updatedAt = Date::now();
    const std::string key = Snippet::matchKey(stored.trigger);
    for (const Snippet& other : snippets_) {
        if (other.id != stored.id && Snippet::matchKey(other.trigger) == key) {
            throw SnippetError(SnippetError::Case::duplicateTrigger);
        }
    }
    replaceOrAppend(snippets_, std::move(stored), [](const Snippet& s) { return s.id; });
}

Task<void> InMemoryStore::deleteSnippet(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteSnippet");
    removeAll(
        snippets_, [](const Snippet& s) { return s.id; }, id);
}

// ---- CommandStoring ----

Task<std::vector<CommandDefinition>> InMemoryStore::commands() {
    co_await resumeOn(executor_);
    enter("commands");
    auto commands = commands_;
    sortByName(commands);
    co_return commands;
}

Task<void> InMemoryStore::installDefaultCommands(std::vector<CommandDefinition> commands) {
    co_await resumeOn(executor_);
    enter("installDefaultCommands");
    for (CommandDefinition& command : commands) {
        command.validate();
        if (std::find(offeredDefaults_.begin(), offeredDefaults_.end(), command.id) !=
            offeredDefaults_.end()) {
            continue; // offered before, even if deleted since
        }
        const std::string key = command.triggerKey();
        const bool taken = std::any_of(commands_.begin(), commands_.end(), [&](const auto& s) {
            return s.id == command.id || s.triggerKey() == key;
        });
        offeredDefaults_.push_back(command.id);
        if (!taken) {
            commands_.push_back(std::move(command));
        }
    }
}

namespace {

CommandDefinition* findCommand(std::vector<CommandDefinition>& commands, const UUID& id) {
    auto found = std::find_if(commands.begin(), commands.end(),
                              [&](const CommandDefinition& c) { return c.id == id; });
    return found == commands.end() ? nullptr : &*found;
}

// A valid command whose trigger phrase no other command has, replacing the one of its id.
void writeCommand(std::vector<CommandDefinition>& commands, CommandDefinition command) {
    command.validate();
    const std::string key = command.triggerKey();
    for (const CommandDefinition& stored : commands) {
        if (stored.id != command.id && stored.triggerKey() == key) {
            throw CommandError::invalid("A script with this trigger phrase already exists.");
        }
    }
    replaceOrAppend(commands, std::move(command), [](const CommandDefinition& c) { return c.id; });
}

// The check is asked once, at the moment of the write and before anything else, never kept.
void requireAuthorized(const CommandStoring::AuthorizationCheck& authorized) {
    if (!authorized || !authorized()) {
        throw CommandAuthoringError("command_access_disabled",
                                    "Command management was turned off before the write.");
    }
}

void requireRevision(std::vector<CommandDefinition>& commands, const UUID& id,
                     const UUID& expected) {
    const CommandDefinition* stored = findCommand(commands, id);
    if (stored == nullptr) {
        throw CommandAuthoringError("command_not_found", "The command no longer exists.");
    }
    if (stored->revision != expected) {
        throw CommandAuthoringError(
            "revision_conflict",
            "The command changed. Read its current definition before editing again.");
    }
}

} // namespace

Task<void> InMemoryStore::saveCommand(CommandDefinition command) {
    co_await resumeOn(executor_);
    enter("saveCommand");
    writeCommand(commands_, std::move(command));
}

Task<void> InMemoryStore::createAuthoredCommand(CommandDefinition command,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("createAuthoredCommand");
    requireAuthorized(authorized);
    if (findCommand(commands_, command.id) != nullptr) {
        throw CommandAuthoringError("name_conflict",
                                    "This command already exists. Read it before editing.");
    }
    writeCommand(commands_, std::move(command));
}

Task<void> InMemoryStore::updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("updateAuthoredCommand");
    requireAuthorized(authorized);
    requireRevision(commands_, command.id, expectedRevision);
    writeCommand(commands_, std::move(command));
}

Task<void> InMemoryStore::deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                                AuthorizationCheck authorized) {
    co_await resumeOn(executor_);
    enter("deleteAuthoredCommand");
    requireAuthorized(authorized);
    requireRevision(commands_, id, expectedRevision);
    removeAll(
        commands_, [](const CommandDefinition& c) { return c.id; }, id);
}

Task<void> InMemoryStore::deleteCommand(UUID id) {
    co_await resumeOn(executor_);
    enter("deleteCommand");
    removeAll(
        commands_, [](const CommandDefinition& c) { return c.id; }, id);
}

Task<std::vector<CommandRun>> InMemoryStore::commandRuns() {
    co_await resumeOn(executor_);
    enter("commandRuns");
    std::vector<CommandRun> newestFirst = commandRuns_;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const CommandRun& a, const CommandRun& b) {
                         return a.invocation.createdAt > b.invocation.createdAt;
                     });
    co_return newestFirst;
}

Task<void> InMemoryStore::saveCommandRun(CommandRun run) {
    co_await resumeOn(executor_);
    enter("saveCommandRun");
    requireJournalTime(run.invocation.createdAt);
    replaceOrAppend(commandRuns_, std::move(run),
                    [](const CommandRun& r) { return r.invocation.id; });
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
    std::vector<LauncherHistoryEntry> newestFirst = launcherHistory_;
    std::stable_sort(newestFirst.begin(), newestFirst.end(),
                     [](const LauncherHistoryEntry& a, const LauncherHistoryEntry& b) {
                         return a.createdAt > b.createdAt;
                     });
    co_return newestFirst;
}

Task<void> InMemoryStore::saveLauncherHistory(LauncherHistoryEntry entry) {
    co_await resumeOn(executor_);
    enter("saveLauncherHistory");
    requireJournalTime(entry.createdAt);
    replaceOrAppend(launcherHistory_, std::move(entry),
                    [](const LauncherHistoryEntry& e) { return e.id; });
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
    std::stable_sort(events.begin(), events.end(),
                     [](const CalendarEventSnapshot& a, const CalendarEventSnapshot& b) {
                         return a.startAt < b.startAt;
                     });
    calendarEvents_ = CalendarEventCache{std::move(accountID), syncedAt, std::move(events)};
}

Task<void> InMemoryStore::clearCalendarEvents() {
    co_await resumeOn(executor_);
    enter("clearCalendarEvents");
    calendarEvents_ = CalendarEventCache{};
}

} // namespace vell::testing

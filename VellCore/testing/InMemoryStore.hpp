#pragma once

// A store that keeps everything in memory and supplies only the operations every conformer
// must supply, so that the defaults of the storage interfaces (paging, lookups, statistics,
// transcript and summary updates) run against it exactly as they run against any small store.
// What it does supply behaves as the application's SQLite store does (listing orders, the
// trimming, stamping and validation of saves, the refusals and their errors); the two pass one
// shared set of behaviour tests in VellStorage's tests. For tests: it records every operation
// it is asked for and can be told to fail one.
//
// An actor on its own serial executor, built on the executor the test drives (a ManualExecutor
// drained with runUntilIdle()). Every operation hops onto that executor first.

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Protocols/CalendarEventStoring.hpp"
#include "VellCore/Protocols/CommandStoring.hpp"
#include "VellCore/Protocols/DictionaryStoring.hpp"
#include "VellCore/Protocols/HistoryStoring.hpp"
#include "VellCore/Protocols/LauncherStoring.hpp"
#include "VellCore/Protocols/MeetingAnalysisStoring.hpp"
#include "VellCore/Protocols/MeetingStoring.hpp"
#include "VellCore/Protocols/NoteStoring.hpp"
#include "VellCore/Protocols/SnippetStoring.hpp"

#include <cstdint>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vell::testing {

class InMemoryStore final : public NoteStoring,
                            public HistoryStoring,
                            public MeetingStoring,
                            public MeetingAnalysisStoring,
                            public DictionaryStoring,
                            public SnippetStoring,
                            public CommandStoring,
                            public LauncherStoring,
                            public CalendarEventStoring {
public:
    explicit InMemoryStore(Executor& target) : executor_(target) {}

    Executor& executor() override { return executor_; }

    // ---- Test controls (any thread) ----

    // The operations asked of the store so far, by name ("notes", "upsert(note)", ...), in order.
    std::vector<std::string> calls() const;
    // How often `operation` was asked for.
    std::size_t callCount(const std::string& operation) const;
    void clearCalls();
    // The next call of `operation` throws `error` instead of doing anything.
    void failNext(const std::string& operation, std::exception_ptr error);

    // ---- NoteStoring (only what every conformer supplies) ----
    using NoteStoring::updateContents;
    Task<std::vector<NoteDocument>> notes() override;
    Task<void> upsert(NoteDocument note) override;
    Task<std::optional<NoteDocument>>
    updateContents(ArtifactID id, std::string title, std::string userNotes,
                   std::optional<Bytes> userNotesRTF,
                   std::optional<std::vector<NoteMoment>> noteMoments, std::string transcript,
                   Date updatedAt) override;
    Task<NoteDocument> noteOrCreate(NoteDocument note) override;
    Task<std::optional<NoteDocument>>
    noteWithCalendarEventKey(std::string calendarEventKey) override;
    Task<void> deleteNote(ArtifactID id) override;

    // ---- HistoryStoring (only what every conformer supplies) ----
    Task<std::vector<DictationRecord>> records() override;
    Task<void> append(DictationRecord record) override;
    Task<void> deleteRecord(UUID id) override;

    // ---- MeetingStoring (only what every conformer supplies) ----
    using MeetingStoring::captures;
    Task<std::vector<MeetingCaptureArtifact>> captures() override;
    Task<void> append(MeetingCaptureArtifact capture) override;
    Task<void> deleteCapture(ArtifactID id) override;

    // ---- MeetingAnalysisStoring ----
    Task<std::vector<MeetingAnalysisRecord>> analysisRecords() override;
    Task<void> append(MeetingAnalysisRecord record) override;
    Task<void> deleteAnalysis(ArtifactID id) override;

    // ---- DictionaryStoring ----
    Task<std::vector<DictionaryTerm>> terms() override;
    Task<std::string> revision() override;
    Task<void> upsert(DictionaryTerm term) override;
    Task<void> deleteTerm(UUID id) override;

    // ---- SnippetStoring ----
    Task<std::vector<Snippet>> snippets() override;
    Task<void> saveSnippet(Snippet snippet) override;
    Task<void> deleteSnippet(UUID id) override;

    // ---- CommandStoring (only what every conformer supplies) ----
    Task<std::vector<CommandDefinition>> commands() override;
    Task<void> installDefaultCommands(std::vector<CommandDefinition> commands) override;
    Task<void> saveCommand(CommandDefinition command) override;
    Task<void> createAuthoredCommand(CommandDefinition command,
                                     AuthorizationCheck authorized) override;
    Task<void> updateAuthoredCommand(CommandDefinition command, UUID expectedRevision,
                                     AuthorizationCheck authorized) override;
    Task<void> deleteAuthoredCommand(UUID id, UUID expectedRevision,
                                     AuthorizationCheck authorized) override;
    Task<void> deleteCommand(UUID id) override;
    Task<std::vector<CommandRun>> commandRuns() override;
    Task<void> saveCommandRun(CommandRun run) override;
    Task<void> deleteCommandRuns() override;

    // ---- LauncherStoring ----
    Task<std::optional<LauncherSettings>> launcherSettings() override;
    Task<void> saveLauncherSettings(LauncherSettings settings) override;
    Task<std::vector<LauncherHistoryEntry>> launcherHistory() override;
    Task<void> saveLauncherHistory(LauncherHistoryEntry entry) override;
    Task<void> deleteLauncherHistory() override;

    // ---- CalendarEventStoring ----
    Task<CalendarEventCache> calendarEventCache() override;
    Task<void> replaceCalendarEvents(std::vector<CalendarEventSnapshot> events,
                                     std::string accountID, Date syncedAt) override;
    Task<void> clearCalendarEvents() override;

private:
    // Records the call and throws the failure set for it, if any.
    void enter(const std::string& operation);

    SerialExecutor executor_;

    mutable std::mutex controlMutex_; // calls_ and failures_: read by tests from any thread
    std::vector<std::string> calls_;
    std::map<std::string, std::exception_ptr> failures_;

    // Only touched on executor_.
    std::vector<NoteDocument> notes_;
    std::vector<DictationRecord> records_;
    std::vector<MeetingCaptureArtifact> captures_;
    std::vector<MeetingAnalysisRecord> analyses_;
    std::vector<CommandDefinition> commands_;
    std::vector<UUID> offeredDefaults_; // each default is offered once
    std::vector<CommandRun> commandRuns_;
    std::optional<LauncherSettings> launcherSettings_;
    std::vector<LauncherHistoryEntry> launcherHistory_;
    std::vector<DictionaryTerm> terms_;
    std::uint64_t dictionaryRevision_ = 0;
    std::vector<Snippet> snippets_;
    CalendarEventCache calendarEvents_;
};

} // namespace vell::testing

#pragma once

// A store on a real database file in a temporary folder, with builders for notes, captures and
// analyses, and direct row reads for checking what a write left in the tables.

#include "VellCore/Concurrency/OwnedActor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/testing/TemporaryFolder.hpp"
#include "VellCore/tests/Meeting/MeetingTranscriptFixtures.hpp"
#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vell::storage::testing {

using vell::testing::TemporaryFolder;

// A note id whose lower-case text sorts by `n` ("00000000-0000-4000-8000-0000000000NN").
inline ArtifactID noteID(int n) {
    UUID::Bytes bytes{};
    bytes[6] = 0x40;
    bytes[8] = 0x80;
    bytes[15] = static_cast<std::uint8_t>(n);
    bytes[14] = static_cast<std::uint8_t>(n >> 8);
    return ArtifactID{UUID(bytes)};
}

inline NoteDocument makeNote(int n, std::string title, Date updatedAt,
                             std::string transcript = "plain words",
                             NoteKind kind = NoteKind::voiceNote) {
    return NoteDocument(noteID(n), kind, std::move(title), "typed notes", std::nullopt,
                        std::move(transcript), std::nullopt, std::nullopt, std::nullopt,
                        std::nullopt, std::nullopt, Date(700000000), updatedAt);
}

inline CalendarEventSnapshot calendarEvent(std::string eventID) {
    CalendarEventSnapshot event;
    event.accountID = "me@example.com";
    event.calendarID = "primary";
    event.eventID = std::move(eventID);
    event.title = "Standup";
    event.startAt = Date(700000000);
    event.endAt = Date(700001800);
    return event;
}

inline NoteSummary makeSummary(std::string markdown) {
    return NoteSummary{.markdown = std::move(markdown),
                       .writtenBy = "Claude",
                       .writtenAt = Date(700000500),
                       .origin = NoteSummary::Origin::aiApp};
}

inline CapturedAudioArtifact audio(const std::string& path, const SessionID& session) {
    CapturedAudioArtifact artifact;
    artifact.id = ArtifactID{UUID::random()};
    artifact.sessionID = session;
    artifact.fileURL = URL::fileURL(path);
    artifact.startedAt = Date(700000000);
    artifact.duration = 60;
    artifact.sampleRate = 48000;
    artifact.channelCount = 1;
    return artifact;
}

inline MeetingCaptureArtifact makeCapture(int n, Date startedAt,
                                          std::optional<std::string> systemPath,
                                          std::optional<std::string> microphonePath) {
    MeetingCaptureArtifact capture;
    capture.id = noteID(500 + n);
    capture.sessionID = meeting_test::session;
    capture.startedAt = startedAt;
    capture.endedAt = startedAt + 600;
    if (systemPath)
        capture.systemAudio = audio(*systemPath, capture.sessionID);
    if (microphonePath)
        capture.microphoneAudio = audio(*microphonePath, capture.sessionID);
    return capture;
}

inline MeetingAnalysisRecord makeAnalysis(int n, const ArtifactID& captureID, Date createdAt) {
    MeetingAnalysisRecord record;
    record.id = noteID(900 + n);
    record.meetingCaptureID = captureID;
    record.createdAt = createdAt;
    record.transcript.sessionID = meeting_test::session;
    record.transcript.text = "analysed";
    return record;
}

class NoteStoreTest : public ::testing::Test {
protected:
    OwnedActor<SQLiteStore> open(std::optional<std::int64_t> maximumNotes = std::nullopt,
                                 std::int64_t maximumAnalyses = 300) {
        return makeOwnedActor<SQLiteStore>(
            file, std::nullopt, maximumNotes, maximumAnalyses,
            SQLiteStore::Environment{.eventLog = [](std::string, std::string) {}});
    }

    template <class T> T wait(Task<T> task) { return blockingWait(std::move(task)); }
    void wait(Task<void> task) { blockingWait(std::move(task)); }

    // Runs `sql` on the store's own connection and returns column 0 of its first row.
    std::int64_t scalar(const std::string& sql, SQLiteValues values = {}) {
        return wait(store->perform([&](SQLiteDatabase& db) { return db.scalarInt(sql, values); }));
    }
    // Column 0 of every row, as text.
    std::vector<std::string> texts(const std::string& sql, SQLiteValues values = {}) {
        return wait(store->perform([&](SQLiteDatabase& db) {
            std::vector<std::string> result;
            for (const Bytes& bytes : db.queryBlobs(sql, values)) {
                result.emplace_back(bytes.begin(), bytes.end());
            }
            return result;
        }));
    }
    static SQLiteValue idText(const ArtifactID& id) {
        return SQLiteValue::text(id.rawValue.description());
    }
    std::int64_t liveSourceRows(const ArtifactID& id) {
        return scalar("SELECT COUNT(*) FROM meeting_live_sources WHERE note_id = ?", {idText(id)});
    }
    std::int64_t liveDocumentRows(const ArtifactID& id) {
        return scalar("SELECT COUNT(*) FROM meeting_live_documents WHERE note_id = ?",
                      {idText(id)});
    }
    std::int64_t generation() { return scalar("SELECT revision FROM note_generation"); }
    // The folder the note's row names, or empty.
    std::filesystem::path folderOf(const ArtifactID& id) {
        auto url = wait(store->directory(id));
        return url ? std::filesystem::path(url->path()) : std::filesystem::path();
    }

    TemporaryFolder folder;
    std::filesystem::path file = folder / "Vell One/vell.sqlite";
    OwnedActor<SQLiteStore> store = open();
};

} // namespace vell::storage::testing

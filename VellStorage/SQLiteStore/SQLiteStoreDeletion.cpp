// Deleting the user's content with its bookkeeping, and swapping recorded audio for a smaller
// file. Each operation is one write transaction that checks the stored state before it writes,
// so a note or capture that changed since the caller read it is never overwritten. Deletions
// run as freeing transactions: on a full disk they may use the reserve kept for them, so that
// the user can always make room.

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellStorage/SQLiteStore/SQLiteMeetingRows.hpp"
#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"
#include "VellStorage/Search/SearchRows.hpp"

#include <filesystem>

namespace vell::storage {

using note_rows::idValue;

namespace {

// Two file URLs name the same file when their paths agree after "." and ".." components are
// resolved (without touching the disk); other URLs compare as written.
bool sameStandardizedURL(const URL& a, const URL& b) {
    if (!a.isFileURL() || !b.isFileURL()) {
        return a == b;
    }
    return std::filesystem::path(a.path()).lexically_normal() ==
           std::filesystem::path(b.path()).lexically_normal();
}

std::optional<URL> primaryAudioURL(const MeetingCaptureArtifact& capture) {
    const auto primary = capture.primaryAudio();
    return primary ? std::optional<URL>(primary->fileURL) : std::nullopt;
}

} // namespace

Task<void> SQLiteStore::deleteContent(ArtifactID id) {
    auto work = [&](SQLiteDatabase& db) {
        db.freeingTransaction([&] {
            const SQLiteValues key{idValue(id)};
            db.removeNoteFiles(id);
            db.execute("DELETE FROM notes WHERE id = ?", key);
            deleteSearchRows("notes_fts", key.front(), db);
            db.execute("DELETE FROM meeting_captures WHERE id = ?", key);
            db.execute("DELETE FROM meeting_analyses WHERE id = ?", key);
            db.execute("DELETE FROM meeting_analyses WHERE meeting_capture_id = ?", key);
        });
    };
    co_await perform(work);
}

Task<void> SQLiteStore::deleteDictationAndMetadata(UUID id) {
    auto work = [&](SQLiteDatabase& db) {
        const bool deleted = db.freeingTransaction([&] {
            const SQLiteValues key{SQLiteValue::text(id.uuidString())};
            deleteSearchRows("dictation_history_fts", key.front(), db);
            db.execute("DELETE FROM dictation_history WHERE id = ?", key);
            return sqlite3_changes(db.handle()) > 0;
        });
        // The history page's remembered total would otherwise count the deleted entry.
        if (deleted) {
            cachedHistoryCount.reset();
        }
    };
    co_await perform(work);
}

Task<void> SQLiteStore::deleteNoteAndLinkedMetadata(ArtifactID noteID,
                                                    std::optional<ArtifactID> meetingCaptureID) {
    auto work = [&](SQLiteDatabase& db) {
        db.freeingTransaction([&] {
            const SQLiteValues note{idValue(noteID)};
            deleteSearchRows("notes_fts", note.front(), db);
            db.removeNoteFiles(noteID);
            db.execute("DELETE FROM notes WHERE id = ?", note);
            if (meetingCaptureID) {
                const SQLiteValues capture{idValue(*meetingCaptureID)};
                db.execute("DELETE FROM meeting_analyses WHERE meeting_capture_id = ?", capture);
                db.execute("DELETE FROM meeting_captures WHERE id = ?", capture);
            }
        });
    };
    co_await perform(work);
}

Task<bool> SQLiteStore::replaceMeetingAudio(MeetingCaptureArtifact expected,
                                            MeetingCaptureArtifact replacement) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&] {
            const SQLiteValues key{idValue(expected.id)};
            const auto payloads =
                db.queryBlobs("SELECT payload FROM meeting_captures WHERE id = ? LIMIT 1", key);
            if (payloads.empty() ||
                !(decodePayload<MeetingCaptureArtifact>(payloads.front()) == expected)) {
                return false;
            }
            const std::optional<URL> expectedAudio = primaryAudioURL(expected);
            const std::optional<URL> replacementAudio = primaryAudioURL(replacement);
            for (NoteDocument& note : note_rows::readNotes(
                     db, "SELECT payload FROM notes WHERE meeting_capture_id = ?", key)) {
                if (note.meetingCaptureID == expected.id && note.audioFileURL == expectedAudio) {
                    note.audioFileURL = replacementAudio;
                    note_rows::writeNote(db, note, note_rows::NoteWrite::replace);
                }
            }
            meeting_rows::writeCapture(db, replacement);
            return true;
        });
    };
    co_return co_await perform(work);
}

Task<std::optional<NoteDocument>>
SQLiteStore::replaceNoteAudio(NoteDocument candidate, URL expectedAudioFileURL,
                              std::optional<URL> replacementAudioFileURL,
                              std::optional<ArtifactID> deletingMeetingCaptureID) {
    auto work = [&](SQLiteDatabase& db) {
        return db.transaction([&]() -> std::optional<NoteDocument> {
            const std::optional<NoteDocument> stored = note_rows::storedNote(db, candidate.id);
            NoteDocument chosen = candidate;
            if (stored && stored->updatedAt >= candidate.updatedAt) {
                if (!stored->audioFileURL ||
                    !sameStandardizedURL(*stored->audioFileURL, expectedAudioFileURL)) {
                    return std::nullopt;
                }
                // The folder keeps the note as written, the live transcript staying in its rows;
                // the time is the one the note shows.
                chosen = *note_rows::rawNote(db, candidate.id);
                chosen.updatedAt = stored->updatedAt;
            } else if (stored) {
                // A summary is written without touching `updatedAt`, so a newer candidate may
                // still predate the stored summary.
                chosen.summary = stored->summary;
            }
            if (deletingMeetingCaptureID && chosen.meetingCaptureID != deletingMeetingCaptureID) {
                return std::nullopt;
            }
            chosen.audioFileURL = replacementAudioFileURL;
            if (stored) {
                // In place, so that a meeting still transcribed live keeps its live rows.
                const NoteDocument projection = note_rows::hydrateLiveTranscript(db, chosen);
                note_rows::writeNote(db, chosen, note_rows::NoteWrite::inPlace, projection);
            } else {
                note_rows::writeNote(db, chosen, note_rows::NoteWrite::replace);
            }
            if (deletingMeetingCaptureID) {
                db.execute("DELETE FROM meeting_captures WHERE id = ?",
                           {idValue(*deletingMeetingCaptureID)});
            }
            return note_rows::hydrateLiveTranscript(db, std::move(chosen));
        });
    };
    co_return co_await perform(work);
}

} // namespace vell::storage

// Finished meeting recordings and their analyses: each row an index over one JSON payload,
// which is what is read back. Deleting by id is shared with the notes (SQLiteStoreDeletion.cpp).

#include "VellStorage/SQLiteStore/SQLiteStore.hpp"

#include "VellStorage/SQLiteStore/SQLiteMeetingRows.hpp"
#include "VellStorage/SQLiteStore/SQLiteNoteRows.hpp"

#include <algorithm>

namespace vell::storage {

using note_rows::idValue;
using note_rows::timeValue;

namespace meeting_rows {

void writeCapture(SQLiteDatabase& db, const MeetingCaptureArtifact& capture) {
    const Bytes payload = encodePayload(capture);
    db.execute(
        "INSERT OR REPLACE INTO meeting_captures\n  (id, session_id, started_at, ended_at, "
        "system_audio_url, microphone_audio_url, payload)\nVALUES (?, ?, ?, ?, ?, ?, ?)",
        {idValue(capture.id), SQLiteValue::text(capture.sessionID.rawValue.description()),
         timeValue(capture.startedAt), timeValue(capture.endedAt),
         SQLiteValue::text(capture.systemAudio ? capture.systemAudio->fileURL.absoluteString()
                                               : std::string()),
         capture.microphoneAudio
             ? SQLiteValue::text(capture.microphoneAudio->fileURL.absoluteString())
             : SQLiteValue::null(),
         SQLiteValue::blob(payload)});
}

void writeAnalysis(SQLiteDatabase& db, const MeetingAnalysisRecord& record) {
    const Bytes payload = encodePayload(record);
    db.execute("INSERT OR REPLACE INTO meeting_analyses (id, meeting_capture_id, created_at, "
               "payload) VALUES (?, ?, ?, ?)",
               {idValue(record.id), idValue(record.meetingCaptureID), timeValue(record.createdAt),
                SQLiteValue::blob(payload)});
}

} // namespace meeting_rows

namespace {

// Identifiers bound per statement: well below SQLite's parameter limit.
constexpr std::size_t captureChunk = 500;

} // namespace

Task<std::vector<MeetingCaptureArtifact>> SQLiteStore::captures() {
    auto work = [this](SQLiteDatabase&) {
        return fetchPayloads<MeetingCaptureArtifact>(
            "SELECT payload FROM meeting_captures ORDER BY started_at DESC", {});
    };
    co_return co_await perform(work);
}

Task<std::vector<MeetingCaptureArtifact>>
SQLiteStore::captures(std::unordered_set<ArtifactID> ids) {
    auto work = [&](SQLiteDatabase&) {
        std::vector<MeetingCaptureArtifact> found;
        SQLiteValues values;
        for (const ArtifactID& id : ids) {
            values.push_back(idValue(id));
        }
        for (std::size_t start = 0; start < values.size(); start += captureChunk) {
            const std::size_t end = std::min(values.size(), start + captureChunk);
            std::string sql = "SELECT payload FROM meeting_captures WHERE id IN (";
            for (std::size_t i = start; i < end; ++i) {
                sql += i == start ? "?" : ",?";
            }
            sql += ")";
            const SQLiteValues chunk(values.begin() + static_cast<std::ptrdiff_t>(start),
                                     values.begin() + static_cast<std::ptrdiff_t>(end));
            for (MeetingCaptureArtifact& capture :
                 fetchPayloads<MeetingCaptureArtifact>(sql, chunk)) {
                found.push_back(std::move(capture));
            }
        }
        std::stable_sort(found.begin(), found.end(),
                         [](const MeetingCaptureArtifact& a, const MeetingCaptureArtifact& b) {
                             return b.startedAt < a.startedAt;
                         });
        return found;
    };
    co_return co_await perform(work);
}

Task<void> SQLiteStore::append(MeetingCaptureArtifact capture) {
    auto work = [&](SQLiteDatabase& db) { meeting_rows::writeCapture(db, capture); };
    co_await perform(work);
}

Task<void> SQLiteStore::deleteCapture(ArtifactID id) {
    co_await deleteContent(id);
}

Task<std::vector<MeetingAnalysisRecord>> SQLiteStore::analysisRecords() {
    auto work = [this](SQLiteDatabase&) {
        return fetchPayloads<MeetingAnalysisRecord>(
            "SELECT payload FROM meeting_analyses ORDER BY created_at DESC", {});
    };
    co_return co_await perform(work);
}

Task<void> SQLiteStore::append(MeetingAnalysisRecord record) {
    auto work = [&](SQLiteDatabase& db) {
        db.transaction([&] {
            meeting_rows::writeAnalysis(db, record);
            db.execute("DELETE FROM meeting_analyses WHERE id IN (\n  SELECT id FROM "
                       "meeting_analyses ORDER BY created_at DESC LIMIT -1 OFFSET ?\n)",
                       {SQLiteValue::integer(maximumMeetingAnalyses())});
        });
    };
    co_await perform(work);
}

Task<void> SQLiteStore::deleteAnalysis(ArtifactID id) {
    co_await deleteContent(id);
}

} // namespace vell::storage

#pragma once

// The row writers of the two meeting tables, shared by the meeting operations and by the audio
// replacement. Each writes one row with "INSERT OR REPLACE"; the payload is encoded before
// anything is written.

#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

namespace vell::storage::meeting_rows {

// A row of `meeting_captures`: ids, the two times (seconds since 1970), the system audio URL
// (empty text without one), the microphone audio URL (NULL without one) and the payload.
void writeCapture(SQLiteDatabase& db, const MeetingCaptureArtifact& capture);
// A row of `meeting_analyses`: id, the capture's id, the creation time and the payload.
void writeAnalysis(SQLiteDatabase& db, const MeetingAnalysisRecord& record);

} // namespace vell::storage::meeting_rows

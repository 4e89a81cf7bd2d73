#pragma once

// Database files as older versions of the application left them: the schema built by the
// numbered steps up to a version, and rows written the way the application wrote them at that
// version (whole note documents before version 19, older JSON forms before version 10).

#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/DictationRecord.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vell::storage::testing {

struct SchemaFixture {
    DictationRecord dictation;
    // Created in the same millisecond as `dictation`, with a larger id.
    DictationRecord sameMillisecond;
    NoteDocument note;
    MeetingAnalysisRecord analysis;

    static SchemaFixture make();
};

// Inserts a row into `table` with the named columns.
void insertRow(SQLiteDatabase& db, const std::string& table,
               std::vector<std::pair<std::string, SQLiteValue>> columns);

// The history rows, a note row and an analysis row, in the shapes of `version`. From version 19
// on the note is staged into its folder inside a transaction, as the application does.
void writeFixtureRows(SQLiteDatabase& db, std::int64_t version, const SchemaFixture& fixture);
void writeDictationRow(SQLiteDatabase& db, std::int64_t version, const DictationRecord& record,
                       const Bytes& payload);
void writeNoteRow(SQLiteDatabase& db, std::int64_t version, const NoteDocument& note,
                  const Bytes& payload);

// The note's JSON as the application wrote it before version 10: pretty-printed, dates as
// ISO 8601 text.
Bytes olderNotePayload(const NoteDocument& note);
Bytes olderAnalysisPayload(const MeetingAnalysisRecord& analysis);

// Every schema object (type, name, table, statement), by name.
std::vector<std::string> schemaObjects(SQLiteDatabase& db);

} // namespace vell::storage::testing

#include "VellStorage/tests/SQLiteStore/SchemaFixtures.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include <nlohmann/json.hpp>

namespace vell::storage::testing {

namespace {

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

std::string isoText(Date date) {
    // Whole seconds only, as the fixtures' dates are.
    const auto unix = static_cast<std::time_t>(date.timeIntervalSinceReferenceDate() +
                                               Date::unixTimeOfReferenceDate);
    std::tm parts{};
    gmtime_r(&unix, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

double unixTime(Date date) {
    return date.timeIntervalSinceReferenceDate() + Date::unixTimeOfReferenceDate;
}

} // namespace

SchemaFixture SchemaFixture::make() {
    SchemaFixture f;
    const Date created = Date::fromUnixTime(1714557600.25); // 2024-05-01T10:00:00.25Z
    f.dictation = DictationRecord::make(
        *UUID::parse("11111111-2222-4333-8444-555555555555"), SessionID{UUID::random()},
        PipelineRunID{UUID::random()}, created, "raw words", std::nullopt,
        "  Ship the   quarterly report ", "parakeet-v3", URL::fileURL("/tmp/a.caf"), 12.5, 1.0,
        std::nullopt, {}, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    f.sameMillisecond = f.dictation;
    f.sameMillisecond.id = *UUID::parse("11111111-2222-4333-8444-666666666666");
    f.sameMillisecond.createdAt = Date::fromUnixTime(1714557600.2504);
    f.sameMillisecond.finalTranscript = "second entry";
    f.sameMillisecond.spokenWordCount = 7;
    f.sameMillisecond.audioDuration = -3; // stored as 0

    CalendarEventSnapshot event;
    event.accountID = "me@example.com";
    event.calendarID = "primary";
    event.eventID = "evt1";
    event.title = "Planning";
    event.startAt = Date::fromUnixTime(1714557600);
    event.endAt = Date::fromUnixTime(1714561200);
    f.note =
        NoteDocument(ArtifactID{*UUID::parse("AAAAAAAA-BBBB-4CCC-8DDD-EEEEEEEEEEEE")},
                     NoteKind::meeting, "Quarterly planning", "remember hiring", std::nullopt,
                     "budget talk", std::nullopt, std::nullopt, std::nullopt, event, std::nullopt,
                     Date::fromUnixTime(1714557600), Date::fromUnixTime(1714561200));

    f.analysis.id = ArtifactID{*UUID::parse("CCCCCCCC-BBBB-4CCC-8DDD-EEEEEEEEEEEE")};
    f.analysis.meetingCaptureID = ArtifactID{UUID::random()};
    f.analysis.createdAt = Date::fromUnixTime(1714561300);
    return f;
}

void insertRow(SQLiteDatabase& db, const std::string& table,
               std::vector<std::pair<std::string, SQLiteValue>> columns) {
    std::string names, marks;
    SQLiteValues values;
    for (auto& [name, value] : columns) {
        names += (names.empty() ? "" : ", ") + name;
        marks += marks.empty() ? "?" : ", ?";
        values.push_back(std::move(value));
    }
    db.execute("INSERT INTO " + table + " (" + names + ") VALUES (" + marks + ")", values);
}

void writeDictationRow(SQLiteDatabase& db, std::int64_t version, const DictationRecord& r,
                       const Bytes& payload) {
    std::vector<std::pair<std::string, SQLiteValue>> row = {
        {"id", SQLiteValue::text(r.id.uuidString())},
        {"session_id", SQLiteValue::text(r.sessionID.rawValue.description())},
        {"created_at", SQLiteValue::real(unixTime(r.createdAt))},
        {"audio_url", SQLiteValue::text(r.audioFileURL ? r.audioFileURL->absoluteString() : "")},
        {"payload", SQLiteValue::blob(payload)}};
    if (version >= 2) {
        row.emplace_back("final_transcript", SQLiteValue::text(r.finalTranscript));
        row.emplace_back("model_id", SQLiteValue::text(r.modelID));
    }
    const double duration = r.audioDuration < 0 ? 0 : r.audioDuration;
    if (version >= 4) {
        row.emplace_back("word_count", SQLiteValue::integer(r.wordCount()));
        row.emplace_back("audio_duration", SQLiteValue::real(duration));
    }
    insertRow(db, "dictation_history", std::move(row));
    if (version >= 11) {
        db.execute("INSERT INTO dictation_history_fts (rowid, id, created_at, word_count, "
                   "audio_duration, transcript, model_id) VALUES (MAX(CAST(? * 1000 AS INTEGER), "
                   "IFNULL((SELECT MAX(rowid) + 1 FROM dictation_history_fts), 0)), ?, ?, ?, ?, "
                   "?, ?)",
                   {SQLiteValue::real(unixTime(r.createdAt)), SQLiteValue::text(r.id.uuidString()),
                    SQLiteValue::real(unixTime(r.createdAt)), SQLiteValue::integer(r.wordCount()),
                    SQLiteValue::real(duration), SQLiteValue::text(r.finalTranscript),
                    SQLiteValue::text(r.modelID)});
    } else if (version >= 2) {
        insertRow(db, "dictation_history_fts",
                  {{"id", SQLiteValue::text(r.id.uuidString())},
                   {"transcript", SQLiteValue::text(r.finalTranscript)},
                   {"model_id", SQLiteValue::text(r.modelID)}});
    }
}

void writeNoteRow(SQLiteDatabase& db, std::int64_t version, const NoteDocument& n,
                  const Bytes& payload) {
    const std::string id = n.id.rawValue.description();
    std::vector<std::pair<std::string, SQLiteValue>> row = {
        {"id", SQLiteValue::text(id)},
        {"kind", SQLiteValue::text(n.kind == NoteKind::meeting ? "meeting" : "voiceNote")},
        {"title", SQLiteValue::text(n.title)},
        {"transcript", SQLiteValue::text(n.transcript)},
        {"created_at", SQLiteValue::real(unixTime(n.createdAt))},
        {"updated_at", SQLiteValue::real(unixTime(n.updatedAt))},
        {"payload", SQLiteValue::blob(payload)}};
    if (version < 10)
        row.emplace_back("summary", SQLiteValue::text(""));
    if (version >= 5)
        row.emplace_back("user_notes", SQLiteValue::text(n.userNotes()));
    if (version >= 6 && n.calendarEvent) {
        row.emplace_back("calendar_event_key", SQLiteValue::text(n.calendarEvent->eventKey()));
    }
    insertRow(db, "notes", std::move(row));
    std::vector<std::pair<std::string, SQLiteValue>> fts = {
        {"id", SQLiteValue::text(id)},
        {"title", SQLiteValue::text(n.title)},
        {"transcript", SQLiteValue::text(n.transcript)}};
    if (version >= 5)
        fts.emplace_back("user_notes", SQLiteValue::text(n.userNotes()));
    if (version < 10 || version >= 20)
        fts.emplace_back("summary", SQLiteValue::text(""));
    if (version >= 2)
        insertRow(db, "notes_fts", std::move(fts));
}

Bytes olderNotePayload(const NoteDocument& note) {
    nlohmann::json json = nlohmann::json::parse(encodeJSON(note));
    json["createdAt"] = isoText(note.createdAt);
    json["updatedAt"] = isoText(note.updatedAt);
    return bytesOf(json.dump(2));
}

Bytes olderAnalysisPayload(const MeetingAnalysisRecord& analysis) {
    nlohmann::json json = nlohmann::json::parse(encodeJSON(analysis));
    json["createdAt"] = isoText(analysis.createdAt);
    return bytesOf(json.dump(2));
}

void writeFixtureRows(SQLiteDatabase& db, std::int64_t version, const SchemaFixture& f) {
    db.transaction([&] {
        writeDictationRow(db, version, f.dictation, encodePayload(f.dictation));
        writeDictationRow(db, version, f.sameMillisecond, encodePayload(f.sameMillisecond));
        if (version >= 19) {
            writeNoteRow(db, version, f.note, db.prepareNote(f.note, std::nullopt, true));
        } else {
            writeNoteRow(db, version, f.note,
                         version < 10 ? olderNotePayload(f.note) : encodePayload(f.note));
        }
        insertRow(db, "meeting_analyses",
                  {{"id", SQLiteValue::text(f.analysis.id.rawValue.description())},
                   {"meeting_capture_id",
                    SQLiteValue::text(f.analysis.meetingCaptureID.rawValue.description())},
                   {"created_at", SQLiteValue::real(unixTime(f.analysis.createdAt))},
                   {"payload", SQLiteValue::blob(version < 10 ? olderAnalysisPayload(f.analysis)
                                                              : encodePayload(f.analysis))}});
    });
}

std::vector<std::string> schemaObjects(SQLiteDatabase& db) {
    std::vector<std::string> objects;
    for (const Bytes& line :
         db.queryBlobs("SELECT type || ' ' || name || ' ' || tbl_name || ' ' || IFNULL(sql, '') "
                       "FROM sqlite_master ORDER BY name")) {
        objects.emplace_back(line.begin(), line.end());
    }
    return objects;
}

} // namespace vell::storage::testing

// Opening, the request envelope and the live meeting notes of the read-only note store. The two
// operations themselves are in ReadOnlyNoteStoreSearch.cpp and ReadOnlyNoteStoreRead.cpp.

#include "VellStorage/AgentNotes/ReadOnlyNoteStore.hpp"

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Concurrency/ThreadPoolExecutor.hpp"
#include "VellCore/Foundation/UUID.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"
#include "VellStorage/AgentNotes/LiveNoteTranscript.hpp"
#include "VellStorage/Folders/AppSupportPaths.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"

#include <system_error>
#include <utility>

namespace vell::storage {

namespace {

std::filesystem::path notetakerBeside(const std::filesystem::path& databaseURL) {
    return AppSupportPaths(databaseURL.parent_path()).notetaker;
}

std::unique_ptr<ReadOnlySQLiteDatabase> openDatabase(const std::filesystem::path& url) {
    std::error_code error;
    if (!std::filesystem::exists(url, error)) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    auto database = std::make_unique<ReadOnlySQLiteDatabase>(url);
    const std::int64_t version = database->scalarInt("PRAGMA user_version");
    if (version != ReadOnlyNoteStore::supportedSchemaVersion) {
        throw AgentNoteStoreError::incompatibleSchema(version);
    }
    return database;
}

// A payload column as text, or databaseUnavailable for NULL (the application never writes one).
std::string requiredPayload(const ReadOnlySQLiteRow& row, int column) {
    const auto text = row.text(column);
    if (!text) {
        throw AgentNoteStoreError::databaseUnavailable();
    }
    return std::string(*text);
}

} // namespace

ReadOnlyNoteStore::ReadOnlyNoteStore(const std::filesystem::path& databaseURL, Options options)
    : executor_(options.target != nullptr ? *options.target : blockingWorkPool()),
      noteFiles_(notetakerBeside(databaseURL), NoteFiles::Options{.timeZone = options.timeZone}),
      cursorSessionID_(UUID::random().uuidString()) {
    database_ = openDatabase(databaseURL);
}

ReadOnlyNoteStore::~ReadOnlyNoteStore() = default;

void ReadOnlyNoteStore::requireSupportedSchema() {
    const std::int64_t version = database_->scalarInt("PRAGMA user_version");
    if (version != supportedSchemaVersion) {
        throw AgentNoteStoreError::incompatibleSchema(version);
    }
}

template <class Operation> auto ReadOnlyNoteStore::inRequest(Operation&& operation) {
    return database_->withSnapshot([&] {
        requireSupportedSchema();
        return operation();
    });
}

Task<AgentNoteSearchPage> ReadOnlyNoteStore::searchNotes(AgentNoteSearchRequest request) {
    co_await resumeOn(executor_);
    co_return inRequest([&] { return search(request); });
}

Task<AgentNoteReadPage> ReadOnlyNoteStore::readNote(AgentNoteReadRequest request) {
    co_await resumeOn(executor_);
    co_return inRequest([&] { return read(request); });
}

std::vector<NoteDocument> ReadOnlyNoteStore::liveNotes(const std::optional<ArtifactID>& id) {
    // The live documents drive the join: without statistics the planner would otherwise walk
    // every note row to find the few that are recording.
    std::string sql = "SELECT n.payload, n.updated_at FROM meeting_live_documents l CROSS JOIN "
                      "notes n ON l.note_id = n.id";
    ReadOnlySQLiteValues values;
    if (id) {
        sql += " WHERE n.id = ?";
        values.push_back(ReadOnlySQLiteValue::text(id->rawValue.description()));
    }
    struct StoredRow {
        std::string payload;
        double updatedAt;
    };
    const auto rows = database_->query(sql, values, [](const ReadOnlySQLiteRow& row) {
        return StoredRow{requiredPayload(row, 0), row.real(1)};
    });

    std::vector<NoteDocument> notes;
    notes.reserve(rows.size());
    for (const StoredRow& row : rows) {
        NoteDocument note = noteFiles_.read(row.payload);
        note.updatedAt = Date::fromUnixTime(row.updatedAt);
        notes.push_back(std::move(note));
    }

    for (NoteDocument& note : notes) {
        const ReadOnlySQLiteValues noteID = {
            ReadOnlySQLiteValue::text(note.id.rawValue.description())};
        struct LiveDocument {
            MeetingTranscript header;
            std::int64_t revision;
        };
        auto documents = database_->query(
            "SELECT payload, revision FROM meeting_live_documents WHERE note_id = ?", noteID,
            [](const ReadOnlySQLiteRow& row) {
                return LiveDocument{
                    PayloadCoding::decode<MeetingTranscript>(requiredPayload(row, 0)),
                    row.integer(1)};
            });
        if (documents.empty()) {
            continue;
        }
        const auto sources = database_->query(
            "SELECT payload FROM meeting_live_sources WHERE note_id = ? ORDER BY source_key",
            noteID, [](const ReadOnlySQLiteRow& row) {
                return PayloadCoding::decode<MeetingLiveTranscriptSegment>(requiredPayload(row, 0));
            });
        note = withLiveTranscript(std::move(note), std::move(documents.front().header), sources,
                                  documents.front().revision);
    }
    return notes;
}

} // namespace vell::storage

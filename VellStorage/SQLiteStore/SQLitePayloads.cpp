#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Diagnostics/VellError.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

#include <filesystem>

namespace vell::storage {

NoteDocument readNotePayload(SQLiteDatabase& database, const Bytes& payload) {
    try {
        return database.noteFiles().read(
            std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
    } catch (const std::filesystem::filesystem_error& error) {
        // Its text names the note's folder: the caller gets the store's own words.
        if (database.eventLog()) {
            database.eventLog()("store_note_files_failed",
                                describeForEventLog(std::current_exception()));
        }
        throw VellError::storageFailure("The note's files could not be read.",
                                        classifyFailure(error));
    }
}

} // namespace vell::storage

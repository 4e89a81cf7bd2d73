#include "VellStorage/SQLiteStore/SQLitePayloads.hpp"

#include "VellCore/Notes/NoteDocument.hpp"
#include "VellStorage/Database/SQLiteDatabase.hpp"

namespace vell::storage {

NoteDocument readNotePayload(SQLiteDatabase& database, const Bytes& payload) {
    return database.noteFiles().read(
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

} // namespace vell::storage

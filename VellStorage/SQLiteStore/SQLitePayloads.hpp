#pragma once

// The payload coding (PayloadCoding) over the byte strings of `payload` columns. Note rows are
// read through the note folders, which also accept a row that still holds a whole document.

#include "VellCore/Foundation/Bytes.hpp"
#include "VellStorage/Payload/PayloadCoding.hpp"

#include <string_view>

namespace vell {
struct NoteDocument;
}

namespace vell::storage {

class SQLiteDatabase;

template <class T> Bytes encodePayload(const T& record) {
    const std::string text = PayloadCoding::encode(record);
    return Bytes(text.begin(), text.end());
}

template <class T> T decodePayload(const Bytes& payload) {
    return PayloadCoding::decode<T>(
        std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

// The note a `notes` row's payload holds or references. Files that cannot be read fail as a
// storage failure with the store's text ("The note's files could not be read.").
NoteDocument readNotePayload(SQLiteDatabase& database, const Bytes& payload);

} // namespace vell::storage

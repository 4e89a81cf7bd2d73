#include "VellStorage/AgentNotes/AgentNoteCursors.hpp"

#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellStorage/AgentNotes/AgentNoteStoreError.hpp"

#include <exception>

namespace vell::storage {

std::string AgentNoteCursorCodec::wrap(std::string_view json) {
    std::string text =
        base64Encode(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
    while (!text.empty() && text.back() == '=') {
        text.pop_back();
    }
    for (char& c : text) {
        if (c == '+') {
            c = '-';
        } else if (c == '/') {
            c = '_';
        }
    }
    return text;
}

std::string AgentNoteCursorCodec::unwrap(std::string_view cursor) {
    // Counted in bytes: a text of at most 2048 characters but more bytes holds a character
    // outside the alphabet and is refused below anyway.
    if (cursor.size() > maximumLength) {
        throw AgentNoteStoreError::invalidCursor();
    }
    std::string text(cursor);
    for (char& c : text) {
        if (c == '-') {
            c = '+';
        } else if (c == '_') {
            c = '/';
        }
    }
    while (text.size() % 4 != 0) {
        text.push_back('=');
    }
    const auto bytes = base64Decode(text);
    if (!bytes) {
        throw AgentNoteStoreError::invalidCursor();
    }
    return std::string(bytes->begin(), bytes->end());
}

template <class Cursor> std::string AgentNoteCursorCodec::encode(const Cursor& cursor) {
    return wrap(encodeJSON(cursor));
}

template <class Cursor> Cursor AgentNoteCursorCodec::decode(std::string_view text) {
    const std::string json = unwrap(text);
    try {
        return decodeJSON<Cursor>(json);
    } catch (const std::exception&) {
        throw AgentNoteStoreError::invalidCursor();
    }
}

template std::string AgentNoteCursorCodec::encode(const AgentNoteSearchCursor&);
template std::string AgentNoteCursorCodec::encode(const AgentNoteReadCursor&);
template AgentNoteSearchCursor AgentNoteCursorCodec::decode(std::string_view);
template AgentNoteReadCursor AgentNoteCursorCodec::decode(std::string_view);

void encode(JSONEncoder& encoder, const AgentNoteSearchCursor& cursor) {
    encoder.field("version", cursor.version);
    encoder.field("fingerprint", cursor.fingerprint);
    encoder.field("sessionID", cursor.sessionID);
    encoder.field("noteGeneration", cursor.noteGeneration);
    encoder.field("offset", cursor.offset);
}

void decode(const JSONDecoder& decoder, AgentNoteSearchCursor& cursor) {
    decoder.field("version", cursor.version);
    decoder.field("fingerprint", cursor.fingerprint);
    decoder.field("sessionID", cursor.sessionID);
    decoder.field("noteGeneration", cursor.noteGeneration);
    decoder.field("offset", cursor.offset);
}

void encode(JSONEncoder& encoder, const AgentNoteReadCursor& cursor) {
    encoder.field("version", cursor.version);
    encoder.field("noteID", cursor.noteID);
    encoder.field("revision", cursor.revision);
    encoder.field("notesOffset", cursor.notesOffset);
    encoder.field("transcriptOffset", cursor.transcriptOffset);
    encoder.field("summaryOffset", cursor.summaryOffset);
}

void decode(const JSONDecoder& decoder, AgentNoteReadCursor& cursor) {
    decoder.field("version", cursor.version);
    decoder.field("noteID", cursor.noteID);
    decoder.field("revision", cursor.revision);
    decoder.field("notesOffset", cursor.notesOffset);
    decoder.field("transcriptOffset", cursor.transcriptOffset);
    decoder.field("summaryOffset", cursor.summaryOffset);
}

} // namespace vell::storage

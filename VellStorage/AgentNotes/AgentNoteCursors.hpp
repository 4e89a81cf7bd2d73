#pragma once

// The continuation cursors the read-only note store hands to agent applications: a JSON object
// in URL-safe Base64 without padding, at most 2048 characters. To the agent they are opaque;
// they come back verbatim, or altered, or from another process, so every field is checked again
// by the operation that receives one. Search cursors tie a page to the request, the issuing
// store and the note generation; read cursors tie it to the note's revision.
//
// Pure values and functions; callable from any thread.

#include "VellCore/JSON/JSONFwd.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell::storage {

struct AgentNoteCursorCodec {
    AgentNoteCursorCodec() = delete;

    // The longest cursor accepted, in characters.
    static constexpr std::size_t maximumLength = 2048;

    // `json` in URL-safe Base64 ("-" and "_" for "+" and "/"), "=" padding removed.
    static std::string wrap(std::string_view json);
    // The JSON text of a cursor; throws AgentNoteStoreError::invalidCursor for a text over the
    // maximum length or one that is not Base64 (padded or not).
    static std::string unwrap(std::string_view cursor);

    // A cursor record in its outer form, and back. Decoding fails with invalidCursor for
    // anything that is not the record's JSON (missing keys, wrong types); unknown keys are
    // ignored.
    template <class Cursor> static std::string encode(const Cursor& cursor);
    template <class Cursor> static Cursor decode(std::string_view text);
};

// Where the next page of a search starts.
struct AgentNoteSearchCursor {
    static constexpr std::int64_t currentVersion = 3;

    std::int64_t version = currentVersion;
    // The request fingerprint: what the cursor's pages are a search for.
    std::string fingerprint;
    // The issuing store's session identifier.
    std::string sessionID;
    // The note generation counter when the first page was read.
    std::int64_t noteGeneration = 0;
    // Notes already returned.
    std::int64_t offset = 0;
};

// Where the next page of a note read starts, in characters of each of the three texts.
struct AgentNoteReadCursor {
    static constexpr std::int64_t currentVersion = 1;

    std::int64_t version = currentVersion;
    // The note identifier in lower-case UUID text.
    std::string noteID;
    // The note revision the pages were cut from.
    std::string revision;
    std::int64_t notesOffset = 0;
    std::int64_t transcriptOffset = 0;
    // Absent when the note has no summary text.
    std::optional<std::int64_t> summaryOffset;
};

void encode(JSONEncoder& encoder, const AgentNoteSearchCursor& cursor);
void decode(const JSONDecoder& decoder, AgentNoteSearchCursor& cursor);
void encode(JSONEncoder& encoder, const AgentNoteReadCursor& cursor);
void decode(const JSONDecoder& decoder, AgentNoteReadCursor& cursor);

extern template std::string AgentNoteCursorCodec::encode(const AgentNoteSearchCursor&);
extern template std::string AgentNoteCursorCodec::encode(const AgentNoteReadCursor&);
extern template AgentNoteSearchCursor AgentNoteCursorCodec::decode(std::string_view);
extern template AgentNoteReadCursor AgentNoteCursorCodec::decode(std::string_view);

} // namespace vell::storage

#pragma once

// The payload of a note's database row: the path of one revision's "document.json", relative
// to the "Notetaker" folder, of the form
//
//     <folder name>/.revisions/<revision UUID>/document.json
//
// Its JSON form is {"noteFile":"..."}, written compact with the plain coding (slashes escaped,
// as every stored JSON text). The store's transaction compares a freshly encoded reference byte
// for byte with the stored payload, so one reference always encodes to the same bytes. A plain
// value; callable from any thread.

#include "VellCore/Foundation/Bytes.hpp"
#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell::storage {

// A row payload as the note folders read it: the bytes of a BLOB column or a text, viewed
// without a copy. The viewed bytes must outlive the call it is passed to.
struct PayloadView {
    std::string_view bytes;

    PayloadView(std::string_view text) : bytes(text) {}
    PayloadView(const std::string& text) : bytes(text) {}
    PayloadView(const char* text) : bytes(text) {}
    PayloadView(const Bytes& blob)
        : bytes(reinterpret_cast<const char*>(blob.data()), blob.size()) {}
};

struct NoteFileReference {
    std::string noteFile;

    // The row payload: {"noteFile":"..."}.
    std::string payload() const;
    // The same bytes, for a BLOB column.
    Bytes payloadBytes() const;
    // The reference a payload holds; nullopt when the payload is anything else (a note row
    // written before note folders existed holds the whole document instead).
    static std::optional<NoteFileReference> fromPayload(PayloadView payload);

    friend bool operator==(const NoteFileReference&, const NoteFileReference&) = default;
};

void encode(JSONEncoder& encoder, const NoteFileReference& reference);
void decode(const JSONDecoder& decoder, NoteFileReference& reference);

} // namespace vell::storage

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

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell::storage {

struct NoteFileReference {
    std::string noteFile;

    // The row payload: {"noteFile":"..."}.
    std::string payload() const;
    // The reference a payload holds; nullopt when the payload is anything else (a note row
    // written before note folders existed holds the whole document instead).
    static std::optional<NoteFileReference> fromPayload(std::string_view payload);

    friend bool operator==(const NoteFileReference&, const NoteFileReference&) = default;
};

void encode(JSONEncoder& encoder, const NoteFileReference& reference);
void decode(const JSONDecoder& decoder, NoteFileReference& reference);

} // namespace vell::storage

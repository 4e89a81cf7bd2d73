#pragma once

// A page of the notes library between a store and its caller, and the cursor that says where
// the next page starts. In memory only: no JSON form. Plain values.
//
// Notes are ordered by (updatedAt, id as lower-case UUID text), greatest first; a cursor names
// the last note handed out and the next page holds the notes strictly below its pair.

#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Notes/NoteDocument.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace vell {

struct NotePageCursor {
    // `updatedAt` and `id` of the note at the position.
    Date updatedAt;
    ArtifactID id;

    friend bool operator==(const NotePageCursor&, const NotePageCursor&) = default;
};

// One page of notes.
struct NotePage {
    // Most recently updated first.
    std::vector<NoteDocument> notes;
    // Notes matching the search, over all pages.
    std::int64_t totalCount = 0;
    // Absent on the last page.
    std::optional<NotePageCursor> nextCursor;
};

} // namespace vell

#pragma once

// One page of one note, asked for by an agent application. The note reader accepts a
// `maximumCharacters` of 1 to 50,000 and refuses a cursor of another note or of an older
// revision. A value; callable from any thread.

#include "VellCore/Records/Identifiers.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace vell {

struct AgentNoteReadRequest {
    ArtifactID id;
    // The most characters the page may carry across all its text ranges together.
    std::int64_t maximumCharacters = 0;
    // Absent for the first page; the previous page's `nextCursor` after that.
    std::optional<std::string> cursor;

    friend bool operator==(const AgentNoteReadRequest& a, const AgentNoteReadRequest& b);
};

} // namespace vell

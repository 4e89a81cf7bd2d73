#include "VellCore/Notes/AgentNoteReadRequest.hpp"

#include "VellCore/Notes/RecordSupport.hpp"

namespace vell {

bool operator==(const AgentNoteReadRequest& a, const AgentNoteReadRequest& b) {
    return a.id == b.id && a.maximumCharacters == b.maximumCharacters &&
           notes_detail::textsEqual(a.cursor, b.cursor);
}

} // namespace vell

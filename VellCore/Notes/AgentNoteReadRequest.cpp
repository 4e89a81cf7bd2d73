#include "VellCore/Notes/AgentNoteReadRequest.hpp"

#include "VellCore/Foundation/RecordValues.hpp"

namespace vell {

bool operator==(const AgentNoteReadRequest& a, const AgentNoteReadRequest& b) {
    return a.id == b.id && a.maximumCharacters == b.maximumCharacters &&
           equalValues(a.cursor, b.cursor);
}

} // namespace vell

#include "VellCore/Notes/AgentNoteSearchRequest.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

#include <utility>

namespace vell {
bool operator==(const AgentNoteSearchRequest& a, const AgentNoteSearchRequest& b) {
    return equalValues(a.query, b.query) && a.kind == b.kind && a.createdAfter == b.createdAfter &&
           a.createdBefore == b.createdBefore && a.updatedAfter == b.updatedAfter &&
           a.updatedBefore == b.updatedBefore && a.sort == b.sort && a.limit == b.limit &&
           equalValues(a.cursor, b.cursor);
}

} // namespace vell

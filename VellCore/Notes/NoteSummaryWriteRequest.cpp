#include "VellCore/Notes/NoteSummaryWriteRequest.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/JSON/JSON.hpp"

namespace vell {

bool operator==(const NoteSummaryWriteRequest& a, const NoteSummaryWriteRequest& b) {
    return a.noteID == b.noteID &&
           equalValues(a.expectedSummaryRevision, b.expectedSummaryRevision) &&
           equalValues(a.markdown, b.markdown) && equalValues(a.writtenBy, b.writtenBy);
}

void encode(JSONEncoder& encoder, const NoteSummaryWriteRequest& request) {
    encoder.field("noteID", request.noteID);
    encoder.field("expectedSummaryRevision", request.expectedSummaryRevision);
    encoder.field("markdown", request.markdown);
    encoder.field("writtenBy", request.writtenBy);
}

void decode(const JSONDecoder& decoder, NoteSummaryWriteRequest& request) {
    decoder.field("noteID", request.noteID);
    decoder.field("expectedSummaryRevision", request.expectedSummaryRevision);
    decoder.field("markdown", request.markdown);
    decoder.field("writtenBy", request.writtenBy);
}

} // namespace vell

#include "VellCore/Notes/NoteSummaryWriteResult.hpp"

#include "VellCore/JSON/JSON.hpp"
#include "VellCore/Text/Normalization.hpp"

namespace vell {

bool operator==(const NoteSummaryWriteResult& a, const NoteSummaryWriteResult& b) {
    return a.noteID == b.noteID && text::canonicallyEqual(a.summaryRevision, b.summaryRevision) &&
           a.summary == b.summary;
}

void encode(JSONEncoder& encoder, const NoteSummaryWriteResult& result) {
    encoder.field("noteID", result.noteID);
    encoder.field("summaryRevision", result.summaryRevision);
    encoder.field("summary", result.summary);
}

void decode(const JSONDecoder& decoder, NoteSummaryWriteResult& result) {
    decoder.field("noteID", result.noteID);
    decoder.field("summaryRevision", result.summaryRevision);
    decoder.field("summary", result.summary);
}

} // namespace vell

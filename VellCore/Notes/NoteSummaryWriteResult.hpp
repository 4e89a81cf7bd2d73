#pragma once

// The application's answer to a summary save: the note written, its summary revision after the
// save, and the summary as stored. Exchanged as JSON between the application and the helper
// program. A value; callable from any thread.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Notes/NoteSummary.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <optional>
#include <string>

namespace vell {

struct NoteSummaryWriteResult {
    ArtifactID noteID;
    // The note's summary revision after the save.
    std::string summaryRevision;
    // The summary as stored; absent when the save removed it.
    std::optional<NoteSummary> summary;

    friend bool operator==(const NoteSummaryWriteResult& a, const NoteSummaryWriteResult& b);
};

// "noteID" (identifier object) and "summaryRevision" required; "summary" omitted when absent,
// missing or null reads as absent.
void encode(JSONEncoder& encoder, const NoteSummaryWriteResult& result);
void decode(const JSONDecoder& decoder, NoteSummaryWriteResult& result);

} // namespace vell

#pragma once

// One summary save, sent by the helper program to the running application inside the socket
// operation "saveNoteSummary". The save is a compare-and-set on `expectedSummaryRevision`.
// A value; callable from any thread.

#include "VellCore/JSON/JSONFwd.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <optional>
#include <string>

namespace vell {

struct NoteSummaryWriteRequest {
    // The note to write into.
    ArtifactID noteID;
    // The summary revision the agent application last read. Both programs always send it; the
    // application's save handler refuses a request without it.
    std::optional<std::string> expectedSummaryRevision;
    // The summary text, already normalised by the sender. Always sent, as above.
    std::optional<std::string> markdown;
    // The writer's display name (AIAppDisplayName).
    std::string writtenBy;

    // All four fields; texts by canonical equivalence.
    friend bool operator==(const NoteSummaryWriteRequest& a, const NoteSummaryWriteRequest& b);
};

// "noteID" (identifier object) and "writtenBy" required; the two optionals omitted when absent,
// missing or null reads as absent.
void encode(JSONEncoder& encoder, const NoteSummaryWriteRequest& request);
void decode(const JSONDecoder& decoder, NoteSummaryWriteRequest& request);

} // namespace vell

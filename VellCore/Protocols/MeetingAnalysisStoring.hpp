#pragma once

// Where meeting analysis records are kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error. No defaults.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/MeetingCapture/MeetingAnalysisRecord.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <vector>

namespace vell {

class MeetingAnalysisStoring : public virtual Actor {
public:
    // Every stored analysis record.
    virtual Task<std::vector<MeetingAnalysisRecord>> analysisRecords() = 0;
    // Stores `record`.
    virtual Task<void> append(MeetingAnalysisRecord record) = 0;
    // Removes the record with that id.
    virtual Task<void> deleteAnalysis(ArtifactID id) = 0;
};

} // namespace vell

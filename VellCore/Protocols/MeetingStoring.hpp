#pragma once

// Where finished meeting captures are kept. Conformer: an actor (the database store). Every
// operation is async, runs on the conformer's executor and may fail with the conformer's own
// error.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/MeetingCapture/MeetingCaptureArtifact.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/Identifiers.hpp"

#include <unordered_set>
#include <vector>

namespace vell {

class MeetingStoring : public virtual Actor {
public:
    // Every stored capture.
    virtual Task<std::vector<MeetingCaptureArtifact>> captures() = 0;

    // The stored captures whose id is in `ids`, in the order of `captures()`; ids that match
    // nothing are left out. Default: an empty set reads nothing and gives an empty list;
    // otherwise filtered from `captures()`.
    virtual Task<std::vector<MeetingCaptureArtifact>> captures(std::unordered_set<ArtifactID> ids);

    // Stores `capture`.
    virtual Task<void> append(MeetingCaptureArtifact capture) = 0;

    // Removes the capture with that id.
    virtual Task<void> deleteCapture(ArtifactID id) = 0;
};

} // namespace vell

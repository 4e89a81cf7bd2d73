#pragma once

#include "VellCore/Foundation/Identifier.hpp"

namespace vell {

// The identities of the system's long-lived things. Distinct types, so that a note's identity
// cannot be passed where a session's is expected; each wraps one UUID and has equality, a hash
// and the {"rawValue": "UPPER-CASE-UUID"} JSON form, no ordering.
//
// Build one from a UUID (`ArtifactID{UUID::random()}` for a new identity, or from a stored
// UUID). Plain values: copy them to and read them from any thread.

struct ArtifactIDTag;
struct SessionIDTag;
struct PipelineRunIDTag;

// A note, a meeting capture, a meeting analysis record, a deferred transcription job, a live
// transcript segment, a recognised utterance.
using ArtifactID = Identifier<ArtifactIDTag>;
// One recording session (an audio file's, a meeting capture's, a dictation run's).
using SessionID = Identifier<SessionIDTag>;
// One run of a processing pipeline: a dictation run or a recording-analysis run.
using PipelineRunID = Identifier<PipelineRunIDTag>;

extern template struct Identifier<ArtifactIDTag>;
extern template struct Identifier<SessionIDTag>;
extern template struct Identifier<PipelineRunIDTag>;

} // namespace vell

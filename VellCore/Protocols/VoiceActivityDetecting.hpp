#pragma once

// A detector that judges whether a whole recording holds speech. Conformer: an actor.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/VoiceActivityResult.hpp"
#include "VellCore/Protocols/Actor.hpp"
#include "VellCore/Records/CapturedAudioArtifact.hpp"

namespace vell {

class VoiceActivityDetecting : public virtual Actor {
public:
    // Can fail with the detector's own error (a file that cannot be read, for instance).
    virtual Task<VoiceActivityResult> analyze(CapturedAudioArtifact audio) = 0;
};

} // namespace vell

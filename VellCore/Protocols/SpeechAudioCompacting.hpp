#pragma once

// Rewriting a speech recording in a compact form (storage maintenance uses it). Conformer: an
// actor.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Housekeeping/AudioCompactionResult.hpp"
#include "VellCore/Protocols/Actor.hpp"

namespace vell {

class SpeechAudioCompacting : public virtual Actor {
public:
    // Writes a compact copy of the recording at `sourceURL` to `destinationURL` and describes
    // the file written. Can fail with the compactor's own error.
    virtual Task<AudioCompactionResult> compact(URL sourceURL, URL destinationURL) = 0;
};

} // namespace vell

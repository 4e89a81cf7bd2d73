#pragma once

#include "VellCore/Records/CapturedAudioArtifact.hpp"

namespace vell {

// The input of a whole-recording diarization: the recorded file to diarize. The times of the
// turns returned for it are seconds from the start of this file.
struct DiarizationRequest {
    CapturedAudioArtifact audio;
};

} // namespace vell

#pragma once

// A speaker diarization model for whole recordings. Conformer: an actor. `descriptor()` never
// changes and may be read from any thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Meeting/SpeakerTurn.hpp"
#include "VellCore/MeetingCapture/DiarizationRequest.hpp"
#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"

#include <vector>

namespace vell {

class DiarizationEngine : public virtual ModelResourceReleasing {
public:
    virtual const DiarizationModelDescriptor& descriptor() const = 0;
    virtual Task<EngineReadiness> readiness() = 0;
    // Can fail with the engine's own error.
    virtual Task<void> prepare(ModelPreparationProgressHandler progress) = 0;
    // The speaker turns of the requested recording. Can fail with the engine's own error.
    virtual Task<std::vector<SpeakerTurn>> diarize(DiarizationRequest request,
                                                   ModelPreparationProgressHandler progress) = 0;
};

} // namespace vell

#pragma once

// A speech recognition model that prepares itself and opens sessions. Conformer: an actor.
// `descriptor()` never changes and may be read from any thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/ASRSessionConfiguration.hpp"
#include "VellCore/Models/ASRModelDescriptor.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Protocols/ASRTranscriptionSession.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"

#include <memory>

namespace vell {

class ASREngine : public virtual ModelResourceReleasing {
public:
    virtual const ASRModelDescriptor& descriptor() const = 0;
    // The engine's state; read on its executor.
    virtual Task<EngineReadiness> readiness() = 0;
    // Prepares the model, reporting progress. Can fail with the engine's own error.
    virtual Task<void> prepare(ModelPreparationProgressHandler progress) = 0;
    // Prepares a session for `configuration`. Can fail with the engine's own error.
    virtual Task<std::shared_ptr<ASRTranscriptionSession>>
    prepareSession(ASRSessionConfiguration configuration,
                   ModelPreparationProgressHandler progress) = 0;
};

} // namespace vell

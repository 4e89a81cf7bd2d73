#pragma once

// The language model that cleans up dictated text. Conformer: an actor (which also carries
// ManagedLanguageModelResidency). The three names never change and may be read from any
// thread.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Dictation/DictationCleanupRequest.hpp"
#include "VellCore/Models/EngineReadiness.hpp"
#include "VellCore/Protocols/ModelPreparationProgressHandler.hpp"
#include "VellCore/Protocols/ModelResourceReleasing.hpp"

#include <string>

namespace vell {

class DictationCleanupEngine : public virtual ModelResourceReleasing {
public:
    virtual std::string modelID() const = 0;
    virtual std::string modelRevision() const = 0;
    virtual std::string adapterVersion() const = 0;
    virtual Task<EngineReadiness> readiness() = 0;
    // Can fail with the engine's own error.
    virtual Task<void> prepare(ModelPreparationProgressHandler progress) = 0;
    // The cleaned text. Can fail (the engine's own error, also when it rejects its output).
    virtual Task<std::string> clean(DictationCleanupRequest request,
                                    ModelPreparationProgressHandler progress) = 0;
};

} // namespace vell

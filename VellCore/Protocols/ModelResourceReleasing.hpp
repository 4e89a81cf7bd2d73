#pragma once

// Anything that holds loaded model resources and can drop them. Conformer: an actor.

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Protocols/Actor.hpp"

namespace vell {

class ModelResourceReleasing : public virtual Actor {
public:
    // Asks the engine to free what it has loaded. Cannot fail. By default returns at once and
    // changes nothing: an engine that holds nothing worth freeing needs no code of its own.
    virtual Task<void> releaseResources();
};

// A marker carried by the two local language-model engines (dictation clean-up and command
// routing), so that one residency policy can hold both; it adds no operation.
class ManagedLanguageModelResidency : public virtual ModelResourceReleasing {};

} // namespace vell

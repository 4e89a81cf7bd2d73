#pragma once

// Preparing an installed model for fast first use. A plain interface: any conformer (the
// recognition adapters' warmer; a fixture warmer in tests).

#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/URL.hpp"
#include "VellCore/Models/ModelManifest.hpp"

namespace vell {

class ModelWarming {
public:
    virtual ~ModelWarming() = default;

    // Prepares the model installed in `directory` so that its first real use does not pay the
    // preparation cost. Can fail with the warmer's own error.
    virtual Task<void> warm(URL directory, ModelManifest manifest) = 0;
};

} // namespace vell

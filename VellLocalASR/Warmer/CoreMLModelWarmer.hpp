#pragma once

// Loads an installed model's compiled bundles once ahead of use: every bundle its manifest
// lists as warmable, in order, with the compute units the manifest names, letting each go
// again. The first failure ends the call. Keeps no state; callable from any task.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Protocols/ModelWarming.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <functional>
#include <string>

namespace vell {

class CoreMLModelWarmer final : public ModelWarming {
public:
    // Receives an event kind ("warm_model_ready", "warm_model_failed") and its detail; may be
    // called from any thread.
    using Log = std::function<void(const std::string& kind, const std::string& detail)>;

    CoreMLModelWarmer(Log log, platform::SpeechEngine& speech, const Clock& clock);

    // Throws ModelStoreError (incompleteInstall for a listed bundle that is missing or lies
    // outside the install folder; coreMLLoad for one that does not load) or CancellationError.
    Task<void> warm(URL directory, ModelManifest manifest) override;

private:
    Log log_;
    platform::SpeechEngine& speech_;
    const Clock& clock_;
};

} // namespace vell

#pragma once

// Downloading and installing models. A plain interface: any conformer (the model installer).
// None of its operations can fail: failures arrive as events of the install stream.

#include "VellCore/Concurrency/AsyncStream.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Models/InstallEvent.hpp"
#include "VellCore/Models/ModelAssetState.hpp"
#include "VellCore/Models/ModelManifest.hpp"

#include <string>

namespace vell {

class ModelInstalling {
public:
    virtual ~ModelInstalling() = default;

    // The events of installing the model `manifest` describes, in the order they happen.
    virtual Task<AsyncStream<InstallEvent>> install(ModelManifest manifest) = 0;
    // Stops the install of that model if one runs.
    virtual Task<void> cancel(std::string modelID) = 0;
    // The state of that model's files on disk.
    virtual Task<ModelAssetState> installedState(ModelManifest manifest) = 0;
};

} // namespace vell

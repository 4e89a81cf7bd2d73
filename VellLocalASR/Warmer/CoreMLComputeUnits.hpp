#pragma once

// Which processors each on-device model may use, and the speech engine's setting for each
// policy. Pure and callable from any thread.

#include "VellCore/Models/ModelManifest.hpp"
#include "VellPlatform/SpeechEngine/SpeechEngine.hpp"

#include <string_view>

namespace vell::CoreMLComputeUnits {

// Parakeet models: CPU and Neural Engine; LS-EEND: CPU only; Nemotron 3 and pyannote: all;
// any other id: CPU and Neural Engine.
ComputeUnitsPolicy policy(std::string_view modelID);
platform::ComputeUnits mlComputeUnits(ComputeUnitsPolicy policy);
platform::ComputeUnits mlComputeUnits(std::string_view modelID);

} // namespace vell::CoreMLComputeUnits

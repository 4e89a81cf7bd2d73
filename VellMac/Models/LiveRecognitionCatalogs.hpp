#pragma once

// The recognisers built into this release, as the registry takes them: the on-device Parakeet
// catalog (its engines refuse to load where compiled model bundles cannot run) and the Qwen
// catalog. The Cohere recogniser is not built in yet: its slot stays empty. Also the speaker-
// label models the app model offers on this host, and their engine factory.

#include "VellCore/Models/DiarizationModelDescriptor.hpp"
#include "VellCore/Models/HostEnvironment.hpp"
#include "VellMac/Models/ASRModelRegistry.hpp"

#include <vector>

namespace vell {

class Clock;
class Executor;
namespace platform {
class SpeechEngine;
}

struct OnDeviceRecognitionEnvironment {
    platform::SpeechEngine& speech;
    Executor& target;
    Executor& background;
    const Clock& clock;
};

ASRModelRegistry::Catalogs liveRecognitionCatalogs(OnDeviceRecognitionEnvironment onDevice);

// The offered diarization models, none where their compiled bundles cannot run: choosing one
// that cannot run is then refused rather than offered for download.
std::vector<DiarizationModelDescriptor> offeredDiarizationDescriptors(const HostEnvironment& host);

} // namespace vell

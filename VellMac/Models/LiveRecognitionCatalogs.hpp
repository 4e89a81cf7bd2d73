#pragma once

// The recognisers built into this release, as the registry takes them: the on-device Parakeet
// catalog (its engines refuse to load where compiled model bundles cannot run) and the Qwen
// catalog. The Cohere recogniser is not built in yet: its slot stays empty.

#include "VellMac/Models/ASRModelRegistry.hpp"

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

} // namespace vell

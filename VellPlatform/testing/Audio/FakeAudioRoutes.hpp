#pragma once

#include "VellPlatform/Audio/AudioRoutes.hpp"

namespace vell::platform::testing {

// Answers with the devices the test set (nullopt: no default device).
class FakeAudioRoutes final : public AudioRoutes {
public:
    std::optional<AudioRouteDevice> output;
    std::optional<AudioRouteDevice> input;

    std::optional<AudioRouteDevice> defaultOutput() override { return output; }
    std::optional<AudioRouteDevice> defaultInput() override { return input; }
};

} // namespace vell::platform::testing

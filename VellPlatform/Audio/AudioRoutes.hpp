#pragma once

// The system's current default output and input devices, described in the four-character
// codes the routes logic maps (transport 'usb ', terminal 'spkr', data source 'ispk', ...). The
// Linux backend (PulseAudio) derives them from the default sink's and source's bus, API and
// active port. Test double: testing/Audio/FakeAudioRoutes. Any thread; reads afresh each call.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vell::platform {

// Four ASCII characters as one number, first character in the most significant byte.
constexpr std::uint32_t fourCharacterCode(const char (&text)[5]) {
    return (static_cast<std::uint32_t>(static_cast<unsigned char>(text[0])) << 24) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[1])) << 16) |
           (static_cast<std::uint32_t>(static_cast<unsigned char>(text[2])) << 8) |
           static_cast<std::uint32_t>(static_cast<unsigned char>(text[3]));
}

struct AudioRouteDevice {
    std::string name;
    // nullopt: the transport could not be read.
    std::optional<std::uint32_t> transportCode;
    // Terminal codes of the device's output streams (outputs only).
    std::vector<std::uint32_t> outputStreamTerminals;
    // The current output data sources, the active one first (outputs only).
    std::vector<std::uint32_t> outputDataSources;
    std::map<std::uint32_t, std::string> dataSourceNames;
    std::map<std::uint32_t, std::uint32_t> dataSourceKinds;
};

class AudioRoutes {
public:
    virtual ~AudioRoutes() = default;
    virtual std::optional<AudioRouteDevice> defaultOutput() = 0;
    virtual std::optional<AudioRouteDevice> defaultInput() = 0;
};

std::unique_ptr<AudioRoutes> makePulseAudioRoutes(std::string applicationName = "Vell One");

} // namespace vell::platform

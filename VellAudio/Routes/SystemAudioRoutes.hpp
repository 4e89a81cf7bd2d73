#pragma once

// Where the system's sound goes and where the microphone's comes from, as plain values for the
// meeting capture (is the output a speaker the microphone can hear?) and one-line diagnostics.
// Reads only; each call asks the platform afresh. Any thread.

#include "VellCore/Foundation/RawValueEnum.hpp"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace vell {

namespace platform {
class AudioRoutes;
}

enum class AudioDeviceTransport {
    builtIn,
    aggregate,
    autoAggregate,
    virtual_,
    pci,
    usb,
    fireWire,
    bluetooth,
    bluetoothLE,
    hdmi,
    displayPort,
    airPlay,
    avb,
    thunderbolt,
    continuityWired,
    continuityWireless,
    unknown,
};

template <> struct RawValues<AudioDeviceTransport> {
    static constexpr std::pair<AudioDeviceTransport, std::string_view> table[] = {
        {AudioDeviceTransport::builtIn, "builtIn"},
        {AudioDeviceTransport::aggregate, "aggregate"},
        {AudioDeviceTransport::autoAggregate, "autoAggregate"},
        {AudioDeviceTransport::virtual_, "virtual"},
        {AudioDeviceTransport::pci, "pci"},
        {AudioDeviceTransport::usb, "usb"},
        {AudioDeviceTransport::fireWire, "fireWire"},
        {AudioDeviceTransport::bluetooth, "bluetooth"},
        {AudioDeviceTransport::bluetoothLE, "bluetoothLE"},
        {AudioDeviceTransport::hdmi, "hdmi"},
        {AudioDeviceTransport::displayPort, "displayPort"},
        {AudioDeviceTransport::airPlay, "airPlay"},
        {AudioDeviceTransport::avb, "avb"},
        {AudioDeviceTransport::thunderbolt, "thunderbolt"},
        {AudioDeviceTransport::continuityWired, "continuityWired"},
        {AudioDeviceTransport::continuityWireless, "continuityWireless"},
        {AudioDeviceTransport::unknown, "unknown"},
    };
};

enum class AudioOutputTerminal {
    line,
    digitalAudio,
    speaker,
    headphones,
    lfeSpeaker,
    receiverSpeaker,
    hdmi,
    displayPort,
    unknown,
};

template <> struct RawValues<AudioOutputTerminal> {
    static constexpr std::pair<AudioOutputTerminal, std::string_view> table[] = {
        {AudioOutputTerminal::line, "line"},
        {AudioOutputTerminal::digitalAudio, "digitalAudio"},
        {AudioOutputTerminal::speaker, "speaker"},
        {AudioOutputTerminal::headphones, "headphones"},
        {AudioOutputTerminal::lfeSpeaker, "lfeSpeaker"},
        {AudioOutputTerminal::receiverSpeaker, "receiverSpeaker"},
        {AudioOutputTerminal::hdmi, "hdmi"},
        {AudioOutputTerminal::displayPort, "displayPort"},
        {AudioOutputTerminal::unknown, "unknown"},
    };
};

// The case of a four-character transport code; `unknown` for any other.
AudioDeviceTransport audioDeviceTransport(std::uint32_t code);
// The case of a four-character terminal code; `unknown` for any other.
AudioOutputTerminal audioOutputTerminal(std::uint32_t code);
// Outputs a nearby microphone can hear.
bool isAcousticSpeaker(AudioOutputTerminal terminal);

struct SystemAudioOutputRoute {
    std::string name;
    AudioDeviceTransport transport = AudioDeviceTransport::unknown;
    // Known terminals only; never `unknown`.
    std::set<AudioOutputTerminal> streamTerminals;
    std::optional<std::uint32_t> activeDataSourceID;
    std::optional<std::string> activeDataSourceName;
    std::optional<AudioOutputTerminal> activeDataSourceTerminal;

    // "output=…; transport=…; data-source-id=…; data-source=…; data-source-terminal=…;
    // stream-terminals=…".
    std::string diagnosticDescription() const;

    friend bool operator==(const SystemAudioOutputRoute&, const SystemAudioOutputRoute&) = default;
};

struct SystemAudioInputRoute {
    std::string name;
    AudioDeviceTransport transport = AudioDeviceTransport::unknown;

    std::string diagnosticDescription() const;

    friend bool operator==(const SystemAudioInputRoute&, const SystemAudioInputRoute&) = default;
};

namespace SystemAudioOutputRouteCatalog {
std::optional<SystemAudioOutputRoute> current(platform::AudioRoutes& routes);
}
namespace SystemAudioInputRouteCatalog {
std::optional<SystemAudioInputRoute> current(platform::AudioRoutes& routes);
}

} // namespace vell

template <> struct std::hash<vell::SystemAudioOutputRoute> {
    std::size_t operator()(const vell::SystemAudioOutputRoute& route) const noexcept;
};
template <> struct std::hash<vell::SystemAudioInputRoute> {
    std::size_t operator()(const vell::SystemAudioInputRoute& route) const noexcept;
};

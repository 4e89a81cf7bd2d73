#pragma once

// The microphones the sound server offers, in the order the choosers show them (the default
// first, then by name), and the look-up of one device by its unique identifier. Nothing is
// cached; every call asks the server (it may block briefly). Any thread.

#include "VellCore/Text/Locale.hpp"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vell {

namespace platform {
class AudioCapture;
}

struct AudioInputDevice {
    // Identity for lists: always the uid.
    std::string id;
    // The server's unique identifier of the source.
    std::string uid;
    std::string name;
    // The server's current default input.
    bool isSystemDefault = false;

    AudioInputDevice() = default;
    AudioInputDevice(std::string uid, std::string name, bool isSystemDefault);

    friend bool operator==(const AudioInputDevice&, const AudioInputDevice&) = default;
};

namespace AudioInputDeviceCatalog {

// Microphones only (no monitors of outputs). Names compare under `locale`, case-insensitively;
// equal names keep the server's order.
std::vector<AudioInputDevice>
availableDevices(platform::AudioCapture& capture,
                 const text::Locale& locale = text::Locale::current());
// Any source with exactly this identifier; nullopt for an empty or unknown one.
std::optional<AudioInputDevice> device(platform::AudioCapture& capture, const std::string& uid);

} // namespace AudioInputDeviceCatalog
} // namespace vell

template <> struct std::hash<vell::AudioInputDevice> {
    std::size_t operator()(const vell::AudioInputDevice& device) const noexcept;
};

#include "VellAudio/Devices/AudioInputDeviceCatalog.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellCore/Text/Collation.hpp"
#include "VellPlatform/Audio/AudioCapture.hpp"

#include <algorithm>

namespace vell {

AudioInputDevice::AudioInputDevice(std::string uid_, std::string name_, bool isSystemDefault_)
    : id(uid_), uid(std::move(uid_)), name(std::move(name_)), isSystemDefault(isSystemDefault_) {}

namespace AudioInputDeviceCatalog {

std::vector<AudioInputDevice> availableDevices(platform::AudioCapture& capture,
                                               const text::Locale& locale) {
    const std::optional<std::string> defaultUID = capture.defaultSourceUID();
    std::vector<AudioInputDevice> devices;
    for (const auto& source : capture.inputSources()) {
        devices.emplace_back(source.uid, source.name, defaultUID && *defaultUID == source.uid);
    }
    std::stable_sort(devices.begin(), devices.end(), [&](const auto& a, const auto& b) {
        if (a.isSystemDefault != b.isSystemDefault) {
            return a.isSystemDefault;
        }
        return text::localizedCaseInsensitiveCompare(a.name, b.name, locale) < 0;
    });
    return devices;
}

std::optional<AudioInputDevice> device(platform::AudioCapture& capture, const std::string& uid) {
    if (uid.empty()) {
        return std::nullopt;
    }
    const auto source = capture.source(uid);
    if (!source) {
        return std::nullopt;
    }
    const auto defaultUID = capture.defaultSourceUID();
    return AudioInputDevice(source->uid, source->name, defaultUID && *defaultUID == source->uid);
}

} // namespace AudioInputDeviceCatalog
} // namespace vell

std::size_t
std::hash<vell::AudioInputDevice>::operator()(const vell::AudioInputDevice& device) const noexcept {
    return vell::hashValues(device.id, device.uid, device.name, device.isSystemDefault);
}

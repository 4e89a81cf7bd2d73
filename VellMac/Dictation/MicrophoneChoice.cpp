#include "VellMac/Dictation/MicrophoneChoice.hpp"

#include <algorithm>

namespace vell {
namespace {

const MicrophoneDevice* deviceWith(const std::vector<MicrophoneDevice>& devices,
                                   const std::string& uid) {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [&](const MicrophoneDevice& d) { return d.uid == uid; });
    return it == devices.end() ? nullptr : &*it;
}

} // namespace

const MicrophoneDevice* MicrophoneChoice::defaultDevice() const {
    auto it = std::find_if(devices.begin(), devices.end(),
                           [](const MicrophoneDevice& d) { return d.isSystemDefault; });
    return it == devices.end() ? nullptr : &*it;
}

std::string MicrophoneChoice::systemDefaultTitle() const {
    const MicrophoneDevice* device = defaultDevice();
    return device ? "System Default (" + device->name + ")" : "System Default";
}

std::string MicrophoneChoice::selectionName() const {
    if (!selectedUID) {
        return "System Default";
    }
    const MicrophoneDevice* device = deviceWith(devices, *selectedUID);
    return device ? device->name : "Microphone unavailable";
}

bool MicrophoneChoice::selectionIsUnavailable() const {
    return selectedUID && deviceWith(devices, *selectedUID) == nullptr;
}

bool MicrophoneChoice::skipsEchoCancellation() const {
    if (!selectedUID || deviceWith(devices, *selectedUID) == nullptr) {
        return false;
    }
    const MicrophoneDevice* fallback = defaultDevice();
    return fallback == nullptr || fallback->uid != *selectedUID;
}

std::vector<MicrophoneMenuEntry> microphoneMenuEntries(const MicrophoneChoice& choice,
                                                       bool notesEchoCancellation) {
    using Kind = MicrophoneMenuEntry::Kind;
    std::vector<MicrophoneMenuEntry> entries;
    entries.push_back(
        {Kind::choice, choice.systemDefaultTitle(), std::nullopt, !choice.selectedUID});
    if (!choice.devices.empty()) {
        entries.push_back({Kind::divider, {}, std::nullopt, false});
        for (const MicrophoneDevice& device : choice.devices) {
            entries.push_back(
                {Kind::choice, device.name, device.uid, choice.selectedUID == device.uid});
        }
    }
    if (choice.selectionIsUnavailable()) {
        entries.push_back({Kind::divider, {}, std::nullopt, false});
        entries.push_back({Kind::note, "Selected microphone is unavailable", std::nullopt, false});
    }
    if (notesEchoCancellation && choice.skipsEchoCancellation()) {
        entries.push_back({Kind::divider, {}, std::nullopt, false});
        entries.push_back({Kind::note, "Echo cancellation works only with the default microphone",
                           std::nullopt, false});
    }
    entries.push_back({Kind::divider, {}, std::nullopt, false});
    entries.push_back({Kind::refresh, "Refresh Microphones", std::nullopt, false});
    return entries;
}

} // namespace vell

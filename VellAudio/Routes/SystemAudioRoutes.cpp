#include "VellAudio/Routes/SystemAudioRoutes.hpp"

#include "VellCore/Foundation/RecordValues.hpp"
#include "VellPlatform/Audio/AudioRoutes.hpp"

#include <cstdio>

namespace vell {
namespace {

using platform::fourCharacterCode;

std::string codeText(std::uint32_t code) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const auto byte = static_cast<unsigned char>((code >> shift) & 0xFF);
        if (byte >= 0x80) {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%08x", code);
            return hex;
        }
        text.push_back(static_cast<char>(byte));
    }
    return text;
}

} // namespace

AudioDeviceTransport audioDeviceTransport(std::uint32_t code) {
    static constexpr std::pair<std::uint32_t, AudioDeviceTransport> table[] = {
        {fourCharacterCode("bltn"), AudioDeviceTransport::builtIn},
        {fourCharacterCode("grup"), AudioDeviceTransport::aggregate},
        {fourCharacterCode("fgrp"), AudioDeviceTransport::autoAggregate},
        {fourCharacterCode("virt"), AudioDeviceTransport::virtual_},
        {fourCharacterCode("pci "), AudioDeviceTransport::pci},
        {fourCharacterCode("usb "), AudioDeviceTransport::usb},
        {fourCharacterCode("1394"), AudioDeviceTransport::fireWire},
        {fourCharacterCode("blue"), AudioDeviceTransport::bluetooth},
        {fourCharacterCode("blea"), AudioDeviceTransport::bluetoothLE},
        {fourCharacterCode("hdmi"), AudioDeviceTransport::hdmi},
        {fourCharacterCode("dprt"), AudioDeviceTransport::displayPort},
        {fourCharacterCode("airp"), AudioDeviceTransport::airPlay},
        {fourCharacterCode("eavb"), AudioDeviceTransport::avb},
        {fourCharacterCode("thun"), AudioDeviceTransport::thunderbolt},
        {fourCharacterCode("ccwd"), AudioDeviceTransport::continuityWired},
        {fourCharacterCode("ccwl"), AudioDeviceTransport::continuityWireless},
    };
    for (const auto& [value, transport] : table) {
        if (value == code) {
            return transport;
        }
    }
    return AudioDeviceTransport::unknown;
}

AudioOutputTerminal audioOutputTerminal(std::uint32_t code) {
    static constexpr std::pair<std::uint32_t, AudioOutputTerminal> table[] = {
        {fourCharacterCode("line"), AudioOutputTerminal::line},
        {fourCharacterCode("spdf"), AudioOutputTerminal::digitalAudio},
        {fourCharacterCode("spkr"), AudioOutputTerminal::speaker},
        {fourCharacterCode("hdph"), AudioOutputTerminal::headphones},
        {fourCharacterCode("lfes"), AudioOutputTerminal::lfeSpeaker},
        {fourCharacterCode("rspk"), AudioOutputTerminal::receiverSpeaker},
        {fourCharacterCode("hdmi"), AudioOutputTerminal::hdmi},
        {fourCharacterCode("dprt"), AudioOutputTerminal::displayPort},
    };
    for (const auto& [value, terminal] : table) {
        if (value == code) {
            return terminal;
        }
    }
    return AudioOutputTerminal::unknown;
}

bool isAcousticSpeaker(AudioOutputTerminal terminal) {
    return terminal == AudioOutputTerminal::speaker ||
           terminal == AudioOutputTerminal::lfeSpeaker ||
           terminal == AudioOutputTerminal::receiverSpeaker;
}

std::string SystemAudioOutputRoute::diagnosticDescription() const {
    std::set<std::string> terminals;
    for (AudioOutputTerminal terminal : streamTerminals) {
        terminals.insert(std::string(rawValue(terminal)));
    }
    std::string joined;
    for (const auto& terminal : terminals) {
        joined += (joined.empty() ? "" : ",") + terminal;
    }
    return "output=" + name + "; transport=" + std::string(rawValue(transport)) + "; " +
           "data-source-id=" + (activeDataSourceID ? codeText(*activeDataSourceID) : "none") +
           "; " + "data-source=" + activeDataSourceName.value_or("none") + "; " +
           "data-source-terminal=" +
           (activeDataSourceTerminal ? std::string(rawValue(*activeDataSourceTerminal)) : "none") +
           "; " + "stream-terminals=" + (joined.empty() ? "none" : joined);
}

std::string SystemAudioInputRoute::diagnosticDescription() const {
    return "input=" + name + "; transport=" + std::string(rawValue(transport));
}

namespace SystemAudioOutputRouteCatalog {

std::optional<SystemAudioOutputRoute> current(platform::AudioRoutes& routes) {
    const auto device = routes.defaultOutput();
    if (!device || !device->transportCode) {
        return std::nullopt;
    }
    SystemAudioOutputRoute route;
    route.name = device->name;
    route.transport = audioDeviceTransport(*device->transportCode);
    for (std::uint32_t code : device->outputStreamTerminals) {
        if (const auto terminal = audioOutputTerminal(code);
            terminal != AudioOutputTerminal::unknown) {
            route.streamTerminals.insert(terminal);
        }
    }
    if (!device->outputDataSources.empty()) {
        const std::uint32_t source = device->outputDataSources.front();
        route.activeDataSourceID = source;
        if (auto name = device->dataSourceNames.find(source);
            name != device->dataSourceNames.end()) {
            route.activeDataSourceName = name->second;
        }
        if (source == fourCharacterCode("ispk") || source == fourCharacterCode("espk")) {
            route.activeDataSourceTerminal = AudioOutputTerminal::speaker;
        } else if (source == fourCharacterCode("hdpn")) {
            route.activeDataSourceTerminal = AudioOutputTerminal::headphones;
        } else if (source == fourCharacterCode("line")) {
            route.activeDataSourceTerminal = AudioOutputTerminal::line;
        } else if (source == fourCharacterCode("spdf")) {
            route.activeDataSourceTerminal = AudioOutputTerminal::digitalAudio;
        } else if (auto kind = device->dataSourceKinds.find(source);
                   kind != device->dataSourceKinds.end()) {
            if (const auto terminal = audioOutputTerminal(kind->second);
                terminal != AudioOutputTerminal::unknown) {
                route.activeDataSourceTerminal = terminal;
            }
        }
    }
    return route;
}

} // namespace SystemAudioOutputRouteCatalog

namespace SystemAudioInputRouteCatalog {

std::optional<SystemAudioInputRoute> current(platform::AudioRoutes& routes) {
    const auto device = routes.defaultInput();
    if (!device || !device->transportCode) {
        return std::nullopt;
    }
    return SystemAudioInputRoute{device->name, audioDeviceTransport(*device->transportCode)};
}

} // namespace SystemAudioInputRouteCatalog
} // namespace vell

std::size_t std::hash<vell::SystemAudioOutputRoute>::operator()(
    const vell::SystemAudioOutputRoute& route) const noexcept {
    std::size_t seed = vell::hashValues(route.name, route.activeDataSourceName);
    seed ^= std::hash<int>{}(static_cast<int>(route.transport)) + 0x9e3779b9 + (seed << 6);
    for (auto terminal : route.streamTerminals) {
        seed ^= std::hash<int>{}(static_cast<int>(terminal)) + 0x9e3779b9 + (seed << 6);
    }
    seed ^= std::hash<std::uint32_t>{}(route.activeDataSourceID.value_or(0)) + (seed << 6);
    seed ^= std::hash<int>{}(route.activeDataSourceTerminal
                                 ? static_cast<int>(*route.activeDataSourceTerminal)
                                 : -1) +
            (seed << 6);
    return seed;
}

std::size_t std::hash<vell::SystemAudioInputRoute>::operator()(
    const vell::SystemAudioInputRoute& route) const noexcept {
    return vell::hashValues(route.name) ^ std::hash<int>{}(static_cast<int>(route.transport));
}

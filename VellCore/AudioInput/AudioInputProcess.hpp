#pragma once

// One process that uses audio input, as the input-activity monitor reports it. A plain value.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vell {

struct AudioInputProcess {
    std::int32_t processID = 0;
    // The application's identifier (on Linux, its desktop-entry or binary name).
    std::string bundleIdentifier;

    // Both fields; the identifier compared as it is.
    friend bool operator==(const AudioInputProcess&, const AudioInputProcess&) = default;
};

} // namespace vell

template <> struct std::hash<vell::AudioInputProcess> {
    std::size_t operator()(const vell::AudioInputProcess& process) const noexcept {
        const std::size_t a = std::hash<std::int32_t>{}(process.processID);
        const std::size_t b = std::hash<std::string>{}(process.bundleIdentifier);
        return a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
    }
};

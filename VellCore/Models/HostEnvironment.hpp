#pragma once

// The facts about this machine that decide whether a model manifest can be installed and when
// a warm-up is stale. Read from Linux: uname, /etc/os-release and sysconf. Manifests can ask
// for Apple silicon and a minimum macOS version; a Linux host has neither, so such manifests
// are refused with the store's own errors rather than installed on a pretence.

#include "VellCore/Models/ModelManifest.hpp"
#include "VellCore/Models/ModelStoreError.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vell {

struct HostEnvironment {
    // The running kernel and system build ("6.1.0-18-amd64 #1 SMP ..."); changes with every
    // kernel update, which makes recorded warm-ups stale.
    std::string osBuild;
    // The distribution's name and version ("Debian GNU/Linux 12 (bookworm)").
    std::string osVersion;
    // uname's machine ("x86_64", "aarch64").
    std::string processorFamily;
    bool isAppleSilicon = false;
    // 0: not macOS.
    std::int64_t macOSMajorVersion = 0;
    std::int64_t physicalMemoryBytes = 0;
    std::int64_t processorCount = 0;

    // This machine, read fresh.
    static HostEnvironment current();

    friend bool operator==(const HostEnvironment&, const HostEnvironment&) = default;
};

// PRETTY_NAME of an os-release file's text, else NAME and VERSION_ID joined, else absent.
std::optional<std::string> osVersionFromOSRelease(std::string_view text);

// Why the host cannot take the manifest: `unsupportedArchitecture` when it needs Apple silicon
// on another processor, else `unsupportedOS` (required, host version) when the host's macOS
// major version is below the manifest's minimum. Absent when the host satisfies it.
std::optional<ModelStoreError> platformFailure(const ModelManifest& manifest,
                                               const HostEnvironment& host);

} // namespace vell

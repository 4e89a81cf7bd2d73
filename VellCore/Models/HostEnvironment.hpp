#pragma once

// The facts about this machine that decide whether a model manifest can be installed and when
// a warm-up is stale. Read from Linux: uname, /etc/os-release and sysconf. What a model needs
// depends on the runtime that runs it: a model of our tensor runtime (`mlx` in manifests) runs
// on the CPU here, so a manifest's Apple-silicon and macOS requirements describe another
// platform's build and do not apply; the platform's compiled model bundles (`coreML`) cannot
// be loaded on Linux at all, and are refused with their own sentence.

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
    // Whether the platform's compiled model bundles can be loaded. Never on Linux; a test that
    // stands in for such a machine sets it.
    bool loadsCompiledModelBundles = false;

    // This machine, read fresh.
    static HostEnvironment current();

    // What running a model of `runtime` means on this host.
    struct RuntimeFacts {
        // Why models of this runtime cannot run here; absent when they can.
        std::optional<std::string> unavailableReason;
        // Whether a manifest's processor and macOS minimum apply to this runtime here.
        bool appliesPlatformRequirements = false;
        // Where the model runs, as shown to users ("CPU").
        std::string label;

        friend bool operator==(const RuntimeFacts&, const RuntimeFacts&) = default;
    };
    RuntimeFacts runtime(ModelRuntimeKind kind) const;

    friend bool operator==(const HostEnvironment&, const HostEnvironment&) = default;
};

// PRETTY_NAME of an os-release file's text, else NAME and VERSION_ID joined, else absent.
std::optional<std::string> osVersionFromOSRelease(std::string_view text);

// Why the host cannot take the manifest: `modelUnsupported` with the runtime's sentence when its
// runtime cannot run here; else, only where the runtime applies platform requirements,
// `unsupportedArchitecture` when it needs Apple silicon on another processor and
// `unsupportedOS` (required, host version) when the host's macOS major version is below the
// manifest's minimum. Absent when the host satisfies it.
std::optional<ModelStoreError> platformFailure(const ModelManifest& manifest,
                                               const HostEnvironment& host);

} // namespace vell

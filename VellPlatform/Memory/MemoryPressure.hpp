#pragma once

// Telling the application that the machine runs short of memory, so it can let go of models it
// can load again. On Linux: the kernel's pressure stall information (/proc/pressure/memory), and
// where the kernel has none, the share of available memory in /proc/meminfo read every few
// seconds. Test double: testing/Memory/FakeMemoryPressure.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

namespace vell::platform {

enum class MemoryPressureLevel { warning, critical };

// A running watch; destroying it stops the watch, after which the handler is never called.
class MemoryPressureSource {
public:
    virtual ~MemoryPressureSource() = default;
};

class MemoryPressureMonitor {
public:
    virtual ~MemoryPressureMonitor() = default;
    // `handler` is called on the monitor's own thread, once per episode of pressure.
    virtual std::unique_ptr<MemoryPressureSource>
    start(std::function<void(MemoryPressureLevel)> handler) = 0;
};

struct LinuxMemoryPressureOptions {
    // The kernel's pressure file; absent or unusable → the meminfo fallback.
    std::filesystem::path pressureFile = "/proc/pressure/memory";
    std::filesystem::path meminfoFile = "/proc/meminfo";
    // The stall that counts as pressure: `stallMicroseconds` of some tasks waiting for memory
    // within each `windowMicroseconds` (a process without privileges may only ask for windows
    // of whole multiples of two seconds).
    std::uint64_t stallMicroseconds = 150000;
    std::uint64_t windowMicroseconds = 2000000;
    // The fallback's period and thresholds (share of memory available).
    double fallbackPeriodSeconds = 5.0;
    double warningAvailableShare = 0.10;
    double criticalAvailableShare = 0.05;
};

std::unique_ptr<MemoryPressureMonitor>
makeLinuxMemoryPressureMonitor(LinuxMemoryPressureOptions options = {});

// The fallback's reading of a /proc/meminfo text: the level for its MemAvailable share of
// MemTotal, or none when there is no pressure or the figures are missing.
std::optional<MemoryPressureLevel> meminfoPressure(std::string_view meminfo,
                                                   const LinuxMemoryPressureOptions& options);

} // namespace vell::platform

#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace vell::platform {

// The machine's installed memory as the system reports it to this process. Read by the tensor
// runtime to bound its buffer cache on small machines. Any thread.
class PhysicalMemory {
public:
    virtual ~PhysicalMemory() = default;

    // Bytes of physical memory; 0 when the system gives no figure.
    virtual std::uint64_t physicalMemoryBytes() const = 0;
};

// sysconf's page count times the page size; the "MemTotal" line of /proc/meminfo when sysconf
// has no answer.
class LinuxPhysicalMemory final : public PhysicalMemory {
public:
    std::uint64_t physicalMemoryBytes() const override;
};

// The "MemTotal:" figure of a /proc/meminfo text in bytes (the file counts kibibytes); nothing
// when the line is missing or malformed, or the figure does not fit 64 bits.
std::optional<std::uint64_t> memTotalBytes(std::string_view meminfo);

} // namespace vell::platform

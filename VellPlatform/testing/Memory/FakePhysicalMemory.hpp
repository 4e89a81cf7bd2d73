#pragma once

#include "VellPlatform/Memory/PhysicalMemory.hpp"

namespace vell::platform::testing {

// Reports whatever size the test sets, to play machines of any memory.
class FakePhysicalMemory final : public PhysicalMemory {
public:
    explicit FakePhysicalMemory(std::uint64_t bytes = 0) : bytes(bytes) {}
    std::uint64_t physicalMemoryBytes() const override { return bytes; }

    std::uint64_t bytes;
};

} // namespace vell::platform::testing

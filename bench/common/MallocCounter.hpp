#pragma once

// Every call to the C allocator in the process, counted where it happens: the benchmark that
// links MallocCounter.cpp replaces malloc, calloc, realloc and the aligned forms with counting
// wrappers around glibc's own. Counters inside the runtime see only the allocations the runtime
// makes on purpose; this also sees every std::vector, std::string, shared_ptr and library call.

#include <cstdint>

namespace vell::bench {

struct MallocCount {
    std::uint64_t calls = 0;
    std::uint64_t bytes = 0;

    MallocCount operator-(const MallocCount& earlier) const {
        return {calls - earlier.calls, bytes - earlier.bytes};
    }
};

// Calls and requested bytes so far, all threads together.
MallocCount mallocCount();

} // namespace vell::bench

#pragma once

#include <cstdint>
#include <functional>

namespace vell::tensor {

// One pool for the whole runtime, sized to the CPUs the process may run on (its affinity mask and
// cgroup quota, or VELL_TENSOR_THREADS; see CpuBudget.hpp) when first used. Kernels split their
// output rows into contiguous ranges; each range is computed by one thread exactly as it would be
// serially, so a result does not depend on the thread count beyond the order of float sums in
// reductions.
//
// Called from any thread. A call made while the pool is busy (another caller, or a kernel
// running inside a pool thread) runs serially on the calling thread instead of waiting.
void parallel_for(std::int64_t count, std::int64_t grain,
                  const std::function<void(std::int64_t begin, std::int64_t end)>& body);

// Threads used by parallel_for, including the caller (1 = serial). Values above the machine's
// thread count are capped; tests use this to compare thread counts.
void set_num_threads(int threads);
int get_num_threads();

} // namespace vell::tensor

#pragma once

#include <cstdint>
#include <memory>
#include <type_traits>
#include <utility>

namespace vell::tensor {

// A kernel's body as parallel_for takes it: a reference to the caller's callable, which lives
// until parallel_for returns. Unlike a std::function it never copies the callable, so handing a
// lambda with many captures to the pool allocates nothing (a decode step makes ~150 such calls).
class RangeBody {
public:
    template <typename Body,
              typename = std::enable_if_t<!std::is_same_v<std::decay_t<Body>, RangeBody> &&
                                          std::is_invocable_v<const Body&, std::int64_t,
                                                              std::int64_t>>>
    RangeBody(const Body& body) noexcept // NOLINT: converts from any callable, as std::function
        : body_(std::addressof(body)),
          call_([](const void* b, std::int64_t begin, std::int64_t end) {
              (*static_cast<const Body*>(b))(begin, end);
          }) {}

    void operator()(std::int64_t begin, std::int64_t end) const { call_(body_, begin, end); }

private:
    const void* body_;
    void (*call_)(const void*, std::int64_t, std::int64_t);
};

// One pool for the whole runtime, sized to the CPUs the process may run on (its affinity mask and
// cgroup quota, or VELL_TENSOR_THREADS; see CpuBudget.hpp) when first used. Kernels split their
// output rows into contiguous ranges; each range is computed by one thread exactly as it would be
// serially, so a result does not depend on the thread count beyond the order of float sums in
// reductions.
//
// Called from any thread. A call made while the pool is busy (another caller, or a kernel
// running inside a pool thread) runs serially on the calling thread instead of waiting.
void parallel_for(std::int64_t count, std::int64_t grain, RangeBody body);

// Threads used by parallel_for, including the caller (1 = serial). Values above the machine's
// thread count are capped; tests use this to compare thread counts.
void set_num_threads(int threads);
int get_num_threads();

} // namespace vell::tensor

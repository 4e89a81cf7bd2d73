#pragma once

// A benchmark's thread count and the memory bound at that count, for benchmark executables.

#include "bench/common/MemoryBandwidth.hpp"

#include "VellTensor/Core/ThreadPool.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>

namespace vell::bench {

// A benchmark's thread count: its argument, or the pool's own size (the CPUs the process may
// use; VELL_TENSOR_THREADS sets it) for 0. Set for the benchmark's run and reported beside it.
class Threads {
public:
    Threads(benchmark::State& state, std::int64_t requested)
        : previous_(tensor::get_num_threads()) {
        if (requested > 0)
            tensor::set_num_threads(static_cast<int>(requested));
        state.counters["threads"] = tensor::get_num_threads();
    }
    ~Threads() { tensor::set_num_threads(previous_); }
    Threads(const Threads&) = delete;
    Threads& operator=(const Threads&) = delete;

private:
    int previous_;
};

// The streaming-read bound at the current thread count: measured again at each call, and the
// best of every measurement at this count so far. Taken after a benchmark's timed loop: the
// host's bandwidth moves with other tenants' work, and a bound measured once, at a slow moment,
// would credit a kernel with a share of it above 1.
inline double bandwidthAtCurrentThreads() {
    static std::map<int, double> best;
    double& found = best[tensor::get_num_threads()];
    found = std::max(found, bestReadBandwidth(10));
    return found;
}

} // namespace vell::bench

#pragma once

// The memory-bandwidth figure the benchmarks compare their memory-bound kernels with, measured
// one way for all of them: a streaming read over all cores through the runtime's own thread
// pool. Header-only, for benchmark executables.

#include "VellTensor/Core/ThreadPool.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

namespace vell::bench {

// The fastest of several timed runs, next to Google Benchmark's mean: on a machine shared with
// other work the best run is the steadier figure for comparing a kernel with its limit.
class Fastest {
public:
    void start() { begin_ = std::chrono::steady_clock::now(); }
    void stop() {
        add(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin_).count());
    }
    void add(double seconds) { best_ = std::min(best_, seconds); }
    double seconds() const { return best_; }
    double rate(double amount) const { return amount / best_; }

private:
    std::chrono::steady_clock::time_point begin_;
    double best_ = 1e30;
};

// Large enough that no cache level holds a useful part of it.
inline constexpr std::size_t kStreamBytes = std::size_t(512) << 20;

// One streaming read of `source` over all cores; returns a value derived from every word so
// that the reads cannot be dropped.
inline std::uint64_t streamRead(const std::vector<std::uint64_t>& source) {
    std::atomic<std::uint64_t> total{0};
    tensor::parallel_for(static_cast<std::int64_t>(source.size() / 4096), 1,
                         [&](std::int64_t begin, std::int64_t end) {
                             std::uint64_t a = 0, b = 0, c = 0, d = 0;
                             for (std::int64_t i = begin * 4096; i < end * 4096; i += 4) {
                                 a += source[static_cast<std::size_t>(i)];
                                 b += source[static_cast<std::size_t>(i) + 1];
                                 c += source[static_cast<std::size_t>(i) + 2];
                                 d += source[static_cast<std::size_t>(i) + 3];
                             }
                             total += a + b + c + d;
                         });
    return total.load();
}

// The kStreamBytes the streaming reads go over: filled once, shared by every measurement.
inline const std::vector<std::uint64_t>& streamSource() {
    static const std::vector<std::uint64_t> source(kStreamBytes / 8, 3);
    return source;
}

// The best streaming-read rate in bytes per second over `runs` reads of kStreamBytes: the limit a
// weight-streaming kernel such as a decode step's GEMV can reach.
inline double bestReadBandwidth(int runs = 20) {
    const std::vector<std::uint64_t>& source = streamSource();
    Fastest fastest;
    std::uint64_t sink = 0;
    for (int i = 0; i < runs; ++i) {
        fastest.start();
        sink += streamRead(source);
        fastest.stop();
    }
    static std::atomic<std::uint64_t> keep;
    keep = sink;
    return fastest.rate(static_cast<double>(kStreamBytes));
}

} // namespace vell::bench

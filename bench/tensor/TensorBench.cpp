// Figures for the tensor runtime. Every benchmark reports a rate counter: bytes per second for
// the memory-bound kernels (bandwidth, quantised GEMV) and FLOP per second for the compute-bound
// ones, so that one run gives both the limits and how close the kernels come to them.

#include "bench/common/MemoryBandwidth.hpp"
#include "bench/common/Threads.hpp"

#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Ops/Random.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <benchmark/benchmark.h>
#include <cblas.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

namespace {

using namespace vell::tensor;

using vell::bench::Fastest;
using vell::bench::kStreamBytes;

// Streaming copy over all cores: the write-allocate traffic makes this the classic "copy"
// figure (bytes read + bytes written).
void BM_MemoryBandwidthCopy(benchmark::State& state) {
    std::vector<char> source(kStreamBytes, 1), target(kStreamBytes, 0);
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        parallel_for(static_cast<std::int64_t>(kStreamBytes >> 20), 1,
                     [&](std::int64_t begin, std::int64_t end) {
                         std::memcpy(target.data() + (begin << 20), source.data() + (begin << 20),
                                     static_cast<std::size_t>(end - begin) << 20);
                     });
        benchmark::DoNotOptimize(target.data());
        fastest.stop();
    }
    state.counters["bytes_per_second"] =
        benchmark::Counter(2.0 * kStreamBytes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_bytes_per_second"] = fastest.rate(2.0 * kStreamBytes);
}
BENCHMARK(BM_MemoryBandwidthCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Streaming read over all cores: the limit a weight-streaming kernel such as GEMV can reach.
void BM_MemoryBandwidthRead(benchmark::State& state) {
    const std::vector<std::uint64_t>& source = vell::bench::streamSource();
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        benchmark::DoNotOptimize(vell::bench::streamRead(source));
        fastest.stop();
    }
    state.counters["bytes_per_second"] = benchmark::Counter(
        static_cast<double>(kStreamBytes), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_bytes_per_second"] = fastest.rate(static_cast<double>(kStreamBytes));
}
BENCHMARK(BM_MemoryBandwidthRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same streaming read cut into stages of `stage_kb` each, one team of threads with a barrier
// between stages, each stage in two pieces per member: what a chain of dependent products of that
// size (a decode step's layers: 2–7 MB each) can stream at most. Each stage drains the cores'
// outstanding reads and starts them again; the share of the bound it keeps is the ceiling the
// decode step's layers meet whatever their kernels do.
void BM_StreamReadInStages(benchmark::State& state) {
    const auto stageBytes = static_cast<std::size_t>(state.range(0)) << 10;
    vell::bench::bandwidthAtCurrentThreads();
    const std::vector<std::uint64_t>& source = vell::bench::streamSource();
    const std::size_t words = stageBytes / 8;
    const std::int64_t stages = static_cast<std::int64_t>(source.size() / words);
    Fastest fastest;
    for (auto _ : state) {
        std::atomic<std::uint64_t> total{0};
        fastest.start();
        run_team([&](Team& team) {
            std::uint64_t a = 0, b = 0;
            for (std::int64_t k = 0; k < stages; ++k) {
                const std::uint64_t* stage = source.data() + static_cast<std::size_t>(k) * words;
                const auto pieceWords = static_cast<std::int64_t>(words) / (2 * team.size());
                team.share(static_cast<std::int64_t>(words), std::max<std::int64_t>(pieceWords, 8),
                           [&](std::int64_t begin, std::int64_t end) {
                               for (std::int64_t i = begin; i + 1 < end; i += 2) {
                                   a += stage[i];
                                   b += stage[i + 1];
                               }
                           });
            }
            total += a + b;
        });
        benchmark::DoNotOptimize(total.load());
        fastest.stop();
    }
    const double bytes = double(stages) * double(stageBytes);
    const double bound = vell::bench::bandwidthAtCurrentThreads();
    state.counters["best_bytes_per_second"] = fastest.rate(bytes);
    state.counters["bound_bytes_per_second"] = bound;
    state.counters["best_share_of_bound"] = fastest.rate(bytes) / bound;
}
BENCHMARK(BM_StreamReadInStages)
    ->ArgName("stage_kb")
    ->Arg(2048)
    ->Arg(4096)
    ->Arg(16384)
    ->Arg(131072)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void setFlops(benchmark::State& state, double flops, const Fastest& fastest) {
    state.counters["flops_per_second"] =
        benchmark::Counter(flops, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_flops_per_second"] = fastest.rate(flops);
}

// matmul of x [M, K] with a linear layer's weight [N, K] (a transposed view, as the layers call
// it) against the same product through cblas_sgemm directly into a buffer allocated once, on
// all cores with OpenBLAS's own threads, as a caller would use it directly. The two run as two
// phases, ours first: OpenBLAS's workers keep spinning for a while after each call, and
// interleaved with ours they would take the cores from it. The fastest of each is compared.
// `width` is the widest vector kernels ours may use: 512 takes the runtime's AVX-512 panel
// kernel where the processor has it, 256 the path of processors without it (the AVX2 panel
// kernel, or OpenBLAS under the runtime's threads for too few rows). The label names the
// kernels OpenBLAS chose (OPENBLAS_CORETYPE=Haswell picks its AVX2 ones, as on such processors).
void matmulVersusRawOpenBLAS(benchmark::State& state, std::int64_t M, std::int64_t n, int width) {
    using Clock = std::chrono::steady_clock;
    detail::limit_vector_width(width);
    const array a = random::normal({M, n});
    const array w = random::normal({n, n});
    const std::vector<float> av = a.to_vector<float>();
    const std::vector<float> wv = w.to_vector<float>();
    std::vector<float> c(static_cast<std::size_t>(M * n));
    double bestOurs = 1e30, bestRaw = 1e30;
    std::int64_t runs = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const array ours = matmul(a, transpose(w));
        benchmark::DoNotOptimize(ours.data<float>());
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        bestOurs = std::min(bestOurs, seconds);
        state.SetIterationTime(seconds);
        ++runs;
    }
    const int blasThreads = openblas_get_num_threads();
    openblas_set_num_threads(get_num_threads());
    for (std::int64_t i = 0; i < std::max<std::int64_t>(runs, 10); ++i) {
        const auto t0 = Clock::now();
        cblas_sgemm(CblasRowMajor, CblasNoTrans, CblasTrans, static_cast<int>(M),
                    static_cast<int>(n), static_cast<int>(n), 1.0f, av.data(), static_cast<int>(n),
                    wv.data(), static_cast<int>(n), 0.0f, c.data(), static_cast<int>(n));
        benchmark::DoNotOptimize(c.data());
        bestRaw = std::min(bestRaw, std::chrono::duration<double>(Clock::now() - t0).count());
    }
    openblas_set_num_threads(blasThreads);
    detail::limit_vector_width(512);
    const double flops = 2.0 * double(M) * double(n) * double(n);
    state.counters["ours_flops_per_second"] = flops / bestOurs;
    state.counters["raw_flops_per_second"] = flops / bestRaw;
    state.counters["overhead_percent"] = (bestOurs / bestRaw - 1.0) * 100.0;
    state.SetLabel(std::string("OpenBLAS ") + openblas_get_corename());
}

void BM_MatmulVersusRawOpenBLAS(benchmark::State& state) {
    matmulVersusRawOpenBLAS(state, state.range(0), state.range(0),
                            static_cast<int>(state.range(1)));
}
BENCHMARK(BM_MatmulVersusRawOpenBLAS)
    ->ArgNames({"n", "vector_width"})
    ->ArgsProduct({{512, 1024, 2048}, {512, 256}})
    ->MinTime(2.0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A few rows (a short prompt's tokens) against a layer's weight: where packing the panels stops
// paying for itself and the products go to OpenBLAS instead.
void BM_MatmulFewRowsVersusRawOpenBLAS(benchmark::State& state) {
    matmulVersusRawOpenBLAS(state, state.range(0), state.range(1),
                            static_cast<int>(state.range(2)));
}
BENCHMARK(BM_MatmulFewRowsVersusRawOpenBLAS)
    ->ArgNames({"rows", "n", "vector_width"})
    ->ArgsProduct({{8, 16, 32, 64}, {2048}, {512, 256}})
    ->MinTime(1.0)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// Random packed words, bf16 scales and biases for `rows` × `K` weights, and one bf16 input row:
// a decode step's inputs (the kernels' work does not depend on the values).
std::tuple<array, array, array, array> decodeStepInputs(std::int64_t rows, std::int64_t K, int bits,
                                                        int group, std::uint64_t seed) {
    auto key = random::key(seed);
    array packed = random::randint(0, 1LL << 31, {rows, K * bits / 32}, uint32, &key);
    array scales = random::uniform(0.001f, 0.01f, {rows, K / group}, Dtype::bfloat16, &key);
    array biases = random::uniform(-0.1f, 0.1f, {rows, K / group}, Dtype::bfloat16, &key);
    array x = random::normal({1, K}, Dtype::bfloat16);
    return {packed, scales, biases, x};
}

// One decoder step through a quantised projection: x [1, 2048] times packed [rows, 2048], on
// the pool's threads (0) and on 2, beside the streaming-read bound at the same thread count.
// Random packed words stand in for real weights (the kernel's work does not depend on them).
void BM_QuantizedGemv(benchmark::State& state) {
    const auto rows = state.range(0);
    const int bits = static_cast<int>(state.range(1));
    const vell::bench::Threads threads(state, state.range(2));
    constexpr std::int64_t K = 2048;
    constexpr int group = 64;
    vell::bench::bandwidthAtCurrentThreads(); // measured before the loop as well as after it
    // A layer-sized matrix fits in the last-level cache: the loop goes round enough copies that
    // each product reads its weights from memory, as in a decode step.
    std::vector<std::tuple<array, array, array, array>> copies;
    double weightBytes = 0;
    do {
        copies.push_back(decodeStepInputs(rows, K, bits, group, 7));
        const auto& [packed, scales, biases, x] = copies.back();
        weightBytes = double(packed.nbytes() + scales.nbytes() + biases.nbytes());
    } while (weightBytes * double(copies.size()) < double(kStreamBytes) / 2);
    const std::size_t before = get_system_allocation_count();
    std::int64_t steps = 0;
    Fastest fastest;
    for (auto _ : state) {
        const auto& [packed, scales, biases, x] = copies[std::size_t(steps) % copies.size()];
        fastest.start();
        const array y = quantized_matmul(x, packed, scales, biases, true, group, bits);
        benchmark::DoNotOptimize(y.data<std::byte>());
        ++steps;
        fastest.stop();
    }
    const double bound = vell::bench::bandwidthAtCurrentThreads();
    state.counters["bytes_per_second"] =
        benchmark::Counter(weightBytes, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_bytes_per_second"] = fastest.rate(weightBytes);
    state.counters["bound_bytes_per_second"] = bound;
    state.counters["best_share_of_bound"] = fastest.rate(weightBytes) / bound;
    // Buffers taken from the system per step after the first: 0 once the cache is warm.
    state.counters["system_allocations_per_step"] =
        double(get_system_allocation_count() - before) / double(std::max<std::int64_t>(steps, 1));
}
BENCHMARK(BM_QuantizedGemv)
    ->ArgNames({"rows", "bits", "threads"})
    ->ArgsProduct({{151936, 6144}, {4, 8}, {0, 2}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The kernel's own speed on one core with the weights in cache (1024 rows × 2048, a few MB at
// most), per vector width (512, 256, 0 = portable): weights per second it can unpack and
// multiply. When this rate times the core count is well above the streaming read bandwidth,
// the full-size GEMV above is memory-bound.
void BM_QuantizedGemvOneCoreInCache(benchmark::State& state) {
    const int bits = static_cast<int>(state.range(0));
    detail::limit_vector_width(static_cast<int>(state.range(1)));
    constexpr std::int64_t rows = 1024, K = 2048;
    constexpr int group = 64;
    const auto [packed, scales, biases, x] = decodeStepInputs(rows, K, bits, group, 11);
    const int threads = get_num_threads();
    set_num_threads(1);
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const array y = quantized_matmul(x, packed, scales, biases, true, group, bits);
        benchmark::DoNotOptimize(y.data<std::byte>());
        fastest.stop();
    }
    set_num_threads(threads);
    detail::limit_vector_width(512);
    const double weights = double(rows * K);
    state.counters["weights_per_second"] =
        benchmark::Counter(weights, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_weights_per_second"] = fastest.rate(weights);
}
BENCHMARK(BM_QuantizedGemvOneCoreInCache)
    ->ArgsProduct({{4, 8}, {512, 256, 0}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

// The audio encoder's second convolution for 8 one-second chunks: [8, 64, 50, 480] with a
// 480 → 480, 3×3, stride-2 kernel.
void BM_Conv2dEncoder(benchmark::State& state) {
    const array x = random::normal({8, 64, 50, 480});
    const array w = random::normal({480, 3, 3, 480}, float32, 0.0f, 0.05f);
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const array y = conv2d(x, w, {2, 2}, {1, 1});
        benchmark::DoNotOptimize(y.data<float>());
        fastest.stop();
    }
    setFlops(state, 2.0 * 8 * 32 * 25 * 480 * 9 * 480, fastest);
}
BENCHMARK(BM_Conv2dEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// A conformer block's depthwise convolution: 60 s of audio after 8× subsampling (750 frames),
// 1024 channels, kernel 9.
void BM_DepthwiseConv1d(benchmark::State& state) {
    const array x = random::normal({1, 750, 1024});
    const array w = random::normal({1024, 9, 1});
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const array y = conv1d(x, w, 1, 4, 1, 1024);
        benchmark::DoNotOptimize(y.data<float>());
        fastest.stop();
    }
    setFlops(state, 2.0 * 750 * 1024 * 9, fastest);
}
BENCHMARK(BM_DepthwiseConv1d)->Unit(benchmark::kMillisecond)->UseRealTime();

// Encoder self-attention over 30 s of audio (390 positions, 16 heads of 64) with the
// block-diagonal window mask.
void BM_AttentionEncoder(benchmark::State& state) {
    constexpr std::int64_t L = 390, H = 16, D = 64;
    const array q = random::normal({1, H, L, D});
    const array k = random::normal({1, H, L, D});
    const array v = random::normal({1, H, L, D});
    const array window = floor(arange(0.0f, float(L)) / 104.0f);
    const array mask =
        where(equal(expand_dims(window, 1), expand_dims(window, 0)), array(0.0f), array(-1e9f));
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const array o = fast::scaled_dot_product_attention(q, k, v, 0.125f, "", mask);
        benchmark::DoNotOptimize(o.data<float>());
        fastest.stop();
    }
    setFlops(state, 4.0 * H * L * L * D, fastest);
}
BENCHMARK(BM_AttentionEncoder)->Unit(benchmark::kMillisecond)->UseRealTime();

// One decoder step: 16 query heads over 8 key/value heads of 128, against a cache of `L`
// positions in float32 or (as the decoder keeps it) bfloat16.
void BM_AttentionDecodeStep(benchmark::State& state) {
    const std::int64_t L = state.range(0);
    constexpr std::int64_t D = 128;
    const Dtype cacheType = state.range(1) == 16 ? Dtype::bfloat16 : float32;
    const array q = random::normal({1, 16, 1, D});
    const array k = astype(random::normal({1, 8, L, D}), cacheType);
    const array v = astype(random::normal({1, 8, L, D}), cacheType);
    Fastest fastest;
    for (auto _ : state) {
        fastest.start();
        const array o = fast::scaled_dot_product_attention(q, k, v, 0.088f);
        benchmark::DoNotOptimize(o.data<float>());
        fastest.stop();
    }
    state.counters["bytes_per_second"] = benchmark::Counter(
        double(k.nbytes() + v.nbytes()), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["best_bytes_per_second"] = fastest.rate(double(k.nbytes() + v.nbytes()));
}
BENCHMARK(BM_AttentionDecodeStep)
    ->ArgsProduct({{256, 1024}, {32, 16}})
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime();

} // namespace

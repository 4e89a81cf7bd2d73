#include "VellTensor/Quant/Quantize.hpp"
#include "VellTensor/Quant/QuantizedGemv.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Gemm.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <vector>

#if defined(__x86_64__)
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace vell::tensor {

static_assert(std::endian::native == std::endian::little,
              "packed weights are read as little-endian words");

namespace {

void checkSettings(int group_size, int bits) {
    if (group_size != 32 && group_size != 64 && group_size != 128) {
        throw TensorError("Quantisation group size must be 32, 64 or 128, not " +
                          std::to_string(group_size));
    }
    if (bits != 2 && bits != 3 && bits != 4 && bits != 5 && bits != 6 && bits != 8) {
        throw TensorError("Quantisation bits must be 2, 3, 4, 5, 6 or 8, not " +
                          std::to_string(bits));
    }
}

// Unpacks `count` values starting at a byte-aligned position of the bit stream.
inline void unpack(const std::uint8_t* bytes, int bits, std::int64_t count, float* q) {
    switch (bits) {
    case 8:
        for (std::int64_t i = 0; i < count; ++i)
            q[i] = bytes[i];
        return;
    case 4:
        for (std::int64_t i = 0; i < count / 2; ++i) {
            q[2 * i] = static_cast<float>(bytes[i] & 0x0f);
            q[2 * i + 1] = static_cast<float>(bytes[i] >> 4);
        }
        return;
    case 2:
        for (std::int64_t i = 0; i < count / 4; ++i) {
            const std::uint8_t b = bytes[i];
            q[4 * i] = static_cast<float>(b & 3);
            q[4 * i + 1] = static_cast<float>((b >> 2) & 3);
            q[4 * i + 2] = static_cast<float>((b >> 4) & 3);
            q[4 * i + 3] = static_cast<float>(b >> 6);
        }
        return;
    default: {
        const std::uint32_t mask = (1u << bits) - 1;
        const std::int64_t totalBytes = count * bits / 8;
        for (std::int64_t j = 0; j < count; ++j) {
            const std::int64_t bit = j * bits;
            const std::int64_t byte = bit >> 3;
            std::uint32_t window = bytes[byte];
            if (byte + 1 < totalBytes)
                window |= static_cast<std::uint32_t>(bytes[byte + 1]) << 8;
            q[j] = static_cast<float>((window >> (bit & 7)) & mask);
        }
        return;
    }
    }
}

struct Geometry {
    std::int64_t rows; // product of the leading axes
    std::int64_t in;   // unpacked values per row
    std::int64_t groups;
    std::int64_t wordsPerRow;
};

Geometry checkPacked(const array& w, const array& scales, const array& biases, int group_size,
                     int bits) {
    checkSettings(group_size, bits);
    if (w.dtype() != uint32)
        throw TensorError("Packed weights must be uint32, not " + std::string(name_of(w.dtype())));
    if (!is_floating_point(scales.dtype()) || !is_floating_point(biases.dtype())) {
        throw TensorError("Quantisation scales and biases must be floating point");
    }
    if (w.ndim() < 1 || scales.ndim() != w.ndim() || biases.shape() != scales.shape()) {
        throw TensorError("Packed weights " + shape_string(w.shape()) + ", scales " +
                          shape_string(scales.shape()) + " and biases " +
                          shape_string(biases.shape()) + " do not match");
    }
    for (std::size_t d = 0; d + 1 < w.ndim(); ++d) {
        if (w.shape()[d] != scales.shape()[d]) {
            throw TensorError("Packed weights " + shape_string(w.shape()) + " and scales " +
                              shape_string(scales.shape()) + " have different rows");
        }
    }
    Geometry g{};
    g.wordsPerRow = w.shape(-1);
    g.in = g.wordsPerRow * 32 / bits;
    g.groups = scales.shape(-1);
    if (g.in != g.groups * group_size) {
        throw TensorError("Packed weights of " + std::to_string(g.wordsPerRow) +
                          " words per row at " + std::to_string(bits) + " bits do not fill " +
                          std::to_string(g.groups) + " groups of " + std::to_string(group_size));
    }
    g.rows = g.wordsPerRow == 0 ? 0 : w.size() / g.wordsPerRow;
    return g;
}

// Scales and biases read in their stored type without a converted copy.
struct Affine {
    const void* scales;
    const void* biases;
    Dtype dtype;
    float scale(std::int64_t i) const { return load(scales, i); }
    float bias(std::int64_t i) const { return load(biases, i); }
    float load(const void* p, std::int64_t i) const {
        switch (dtype) {
        case Dtype::bfloat16:
            return to_float(static_cast<const bfloat16_t*>(p)[i]);
        case Dtype::float16:
            return to_float(static_cast<const float16_t*>(p)[i]);
        default:
            return static_cast<const float*>(p)[i];
        }
    }
};

// Dequantises rows [first, first + count) of the packed matrix into `out` (count × in floats).
void dequantizeRows(const std::uint8_t* packed, const Affine& affine, const Geometry& g,
                    int group_size, int bits, std::int64_t first, std::int64_t count, float* out) {
    const std::int64_t rowBytes = g.wordsPerRow * 4;
    const std::int64_t groupBytes = static_cast<std::int64_t>(group_size) * bits / 8;
    for (std::int64_t r = 0; r < count; ++r) {
        const std::uint8_t* row = packed + (first + r) * rowBytes;
        float* o = out + r * g.in;
        for (std::int64_t k = 0; k < g.groups; ++k) {
            float* q = o + k * group_size;
            unpack(row + k * groupBytes, bits, group_size, q);
            const float s = affine.scale((first + r) * g.groups + k);
            const float b = affine.bias((first + r) * g.groups + k);
            for (int i = 0; i < group_size; ++i)
                q[i] = q[i] * s + b;
        }
    }
}

std::atomic<int> vectorWidthLimit{512};

// The widest vector kernels this processor runs: 512 (AVX-512 with VNNI), 256 (AVX2 with FMA)
// or 0.
int processorVectorWidth() {
#if defined(__x86_64__)
    static const int width = [] {
        // F16C from CPUID (leaf 1, ECX): clang before 15 does not take the name "f16c" here.
        unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
        const bool f16c = __get_cpuid(1, &eax, &ebx, &ecx, &edx) != 0 && (ecx & bit_F16C) != 0;
        const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") && f16c;
        const bool avx512 =
            __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
            __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vnni");
        return avx2 && avx512 ? 512 : avx2 ? 256 : 0;
    }();
    return width;
#else
    return 0;
#endif
}

int vectorWidth() {
    return std::min(processorVectorWidth(), vectorWidthLimit.load(std::memory_order_relaxed));
}

#if defined(__x86_64__)

// The vector kernels keep one row's scales on the stack; longer rows take the portable kernels.
constexpr std::int64_t kMaxRowGroups = 4096;

__attribute__((target("avx2,fma,f16c"))) inline float horizontalSum(__m256 v) {
    const __m128 sum4 = _mm_add_ps(_mm256_castps256_ps128(v), _mm256_extractf128_ps(v, 1));
    const __m128 sum2 = _mm_add_ps(sum4, _mm_movehl_ps(sum4, sum4));
    return _mm_cvtss_f32(_mm_add_ss(sum2, _mm_shuffle_ps(sum2, sum2, 1)));
}

// Eight scales or biases from element `index` on, in their stored type, as floats.
__attribute__((target("avx2,fma,f16c"))) inline __m256 load8(const void* p, Dtype dtype,
                                                             std::int64_t index) {
    const auto* halves = static_cast<const std::uint16_t*>(p) + index;
    switch (dtype) {
    case Dtype::bfloat16:
        return _mm256_castsi256_ps(_mm256_slli_epi32(
            _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves))), 16));
    case Dtype::float16:
        return _mm256_cvtph_ps(_mm_loadu_si128(reinterpret_cast<const __m128i*>(halves)));
    default:
        return _mm256_loadu_ps(static_cast<const float*>(p) + index);
    }
}

// One row's scales as floats and its bias term Σ bias·groupSum, eight groups at a time: read
// one element at a time through the stored type, they would cost as much as the row's dot
// products.
__attribute__((target("avx2,fma,f16c"))) float rowAffine256(const Affine& affine,
                                                            std::int64_t first, std::int64_t groups,
                                                            const float* groupSums, float* scales) {
    __m256 biasSum = _mm256_setzero_ps();
    std::int64_t k = 0;
    for (; k + 8 <= groups; k += 8) {
        _mm256_storeu_ps(scales + k, load8(affine.scales, affine.dtype, first + k));
        biasSum = _mm256_fmadd_ps(load8(affine.biases, affine.dtype, first + k),
                                  _mm256_loadu_ps(groupSums + k), biasSum);
    }
    float biasTerm = horizontalSum(biasSum);
    for (; k < groups; ++k) {
        scales[k] = affine.scale(first + k);
        biasTerm += affine.bias(first + k) * groupSums[k];
    }
    return biasTerm;
}

// One input row against packed rows [begin, end) at 4 or 8 bits. At 4 bits `x` holds the
// input's even elements and `odd` its odd ones, matching the low and high nibble of each byte.
template <int Bits>
__attribute__((target("avx2,fma,f16c"))) void
gemv256(const std::uint8_t* packed, const Affine& affine, const Geometry& g, int group_size,
        const float* x, const float* odd, const float* groupSums, float* out, std::int64_t begin,
        std::int64_t end) {
    const std::int64_t rowBytes = g.wordsPerRow * 4;
    const std::int64_t groupBytes = static_cast<std::int64_t>(group_size) * Bits / 8;
    const __m128i nibble = _mm_set1_epi8(0x0f);
    float scales[kMaxRowGroups];
    for (std::int64_t n = begin; n < end; ++n) {
        const std::uint8_t* row = packed + n * rowBytes;
        __m256 total = _mm256_setzero_ps();
        const float biasTerm = rowAffine256(affine, n * g.groups, g.groups, groupSums, scales);
        for (std::int64_t k = 0; k < g.groups; ++k) {
            __m256 a0 = _mm256_setzero_ps(), a1 = _mm256_setzero_ps(), a2 = _mm256_setzero_ps(),
                   a3 = _mm256_setzero_ps();
            if constexpr (Bits == 4) {
                for (std::int64_t c = k * groupBytes; c < (k + 1) * groupBytes; c += 16) {
                    const __m128i bytes =
                        _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
                    const __m128i lo = _mm_and_si128(bytes, nibble);
                    const __m128i hi = _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble);
                    a0 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(lo)),
                                         _mm256_loadu_ps(x + c), a0);
                    a1 = _mm256_fmadd_ps(
                        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(lo, 8))),
                        _mm256_loadu_ps(x + c + 8), a1);
                    a2 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(hi)),
                                         _mm256_loadu_ps(odd + c), a2);
                    a3 = _mm256_fmadd_ps(
                        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(hi, 8))),
                        _mm256_loadu_ps(odd + c + 8), a3);
                }
            } else {
                for (std::int64_t c = k * groupBytes; c < (k + 1) * groupBytes; c += 32) {
                    const __m256i bytes =
                        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(row + c));
                    const __m128i low = _mm256_castsi256_si128(bytes);
                    const __m128i high = _mm256_extracti128_si256(bytes, 1);
                    a0 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(low)),
                                         _mm256_loadu_ps(x + c), a0);
                    a1 = _mm256_fmadd_ps(
                        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(low, 8))),
                        _mm256_loadu_ps(x + c + 8), a1);
                    a2 = _mm256_fmadd_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(high)),
                                         _mm256_loadu_ps(x + c + 16), a2);
                    a3 = _mm256_fmadd_ps(
                        _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_srli_si128(high, 8))),
                        _mm256_loadu_ps(x + c + 24), a3);
                }
            }
            const __m256 dot = _mm256_add_ps(_mm256_add_ps(a0, a1), _mm256_add_ps(a2, a3));
            total = _mm256_fmadd_ps(dot, _mm256_set1_ps(scales[k]), total);
        }
        out[n] = horizontalSum(total) + biasTerm;
    }
}

// The AVX-512 kernels multiply in integers: the input is split per weight group into three
// signed bytes, x ≈ sx · (h + m / 128 + l / 128²) with sx = max|x| / 127 — an error of at most
// sx / (2 · 128²) ≈ 2.4·10⁻⁷ · max|x| per element, a few float32 roundings — and VNNI's byte
// dot products take four weights per lane per instruction. The weights' integer levels are
// exact, so the only rounding is the input's. A power-of-two step lets a block's three sums be
// joined with shifts into one integer, converted once.
constexpr float kPlaneStep = 128.0f;
constexpr int kPlaneShift = 7; // log2 of the step
constexpr int kPlanes = 3;
constexpr float kPlaneUnit = 1.0f / (128.0f * 128.0f); // the low plane's weight

// The input of one call in the form the integer kernels read (GemvInput's planes): for 4 bits
// the even and odd elements of each 128-weight block apart (they meet the low and high
// nibbles), for 8 bits in order; each as three byte planes ([2][in / 2] for 4 bits, even half
// then odd; [in] for 8), and one scale per group.
using IntegerInput = GemvInput;

// GCC 12's AVX-512 headers start some intrinsics from a deliberately undefined register, which
// its own flow analysis then reports; nothing in this code reads an uninitialised value.
#pragma GCC diagnostic push
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#pragma GCC diagnostic ignored "-Wuninitialized"

// Lanes clamped to the signed byte range, rounded to nearest even, and stored as bytes.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 clampToByte(__m512 v) {
    return _mm512_min_ps(_mm512_max_ps(v, _mm512_set1_ps(-127.0f)), _mm512_set1_ps(127.0f));
}
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 roundToNearest(__m512 v) {
    return _mm512_roundscale_ps(v, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
}
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void storeBytes(std::int8_t* target,
                                                                            __m512 v) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(target),
                     _mm512_cvtepi32_epi8(_mm512_cvtps_epi32(v)));
}

// The three planes of sixteen input values already scaled to the byte range.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline void
storePlanes(__m512 scaled, std::int8_t* high, std::int8_t* middle, std::int8_t* low) {
    const __m512 steps = _mm512_set1_ps(kPlaneStep);
    const __m512 v = clampToByte(scaled);
    const __m512 h = roundToNearest(v);
    const __m512 rest = _mm512_mul_ps(_mm512_sub_ps(v, h), steps);
    const __m512 m = clampToByte(roundToNearest(rest));
    const __m512 l = clampToByte(roundToNearest(_mm512_mul_ps(_mm512_sub_ps(rest, m), steps)));
    storeBytes(high, h);
    storeBytes(middle, m);
    storeBytes(low, l);
}

// Splits groups [first, end) of the input into their three byte planes (GemvInput's buffers
// sized for it already), sixteen elements at a time: this runs before every projection of a
// decode step, so a scalar loop over the input (a few microseconds per thousand elements)
// would add up to a large share of the step. Rounding is to nearest even, as std::nearbyint
// does, and nothing is fused, so the planes are the same as element by element.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
quantiseGroups(const float* x, std::int64_t firstGroup, std::int64_t endGroup, IntegerInput& q) {
    const int group_size = q.groupSize;
    // 4 bits: the even and odd elements of each 32 go apart, so that block b's even elements
    // land at [b·64, b·64 + 64) of the first half and its odd ones at the same place in the
    // second. A group (32 elements or more) holds whole runs of 32, so a run has one scale.
    alignas(64) static constexpr std::int32_t kEven[16] = {0,  2,  4,  6,  8,  10, 12, 14,
                                                           16, 18, 20, 22, 24, 26, 28, 30};
    alignas(64) static constexpr std::int32_t kOdd[16] = {1,  3,  5,  7,  9,  11, 13, 15,
                                                          17, 19, 21, 23, 25, 27, 29, 31};
    const __m512i even = _mm512_load_si512(kEven);
    const __m512i odd = _mm512_load_si512(kOdd);
    const std::int64_t half = q.in / 2;
    for (std::int64_t k = firstGroup; k < endGroup; ++k) {
        const std::int64_t first = k * group_size;
        __m512 largestLanes = _mm512_setzero_ps();
        for (std::int64_t i = first; i < first + group_size; i += 16) {
            largestLanes = _mm512_max_ps(largestLanes, _mm512_abs_ps(_mm512_loadu_ps(x + i)));
        }
        const float largest = _mm512_reduce_max_ps(largestLanes);
        const float sx = largest / 127.0f;
        const float inverse = sx > 0 ? 1.0f / sx : 0.0f;
        q.scale[static_cast<std::size_t>(k)] = sx;
        const __m512 inverses = _mm512_set1_ps(inverse);
        if (q.bits != 4) {
            for (std::int64_t i = first; i < first + group_size; i += 16) {
                storePlanes(_mm512_mul_ps(_mm512_loadu_ps(x + i), inverses), q.high.data() + i,
                            q.middle.data() + i, q.low.data() + i);
            }
            continue;
        }
        for (std::int64_t i = first; i < first + group_size; i += 32) {
            const __m512 a = _mm512_loadu_ps(x + i);
            const __m512 b = _mm512_loadu_ps(x + i + 16);
            const std::int64_t at = (i / 128) * 64 + (i % 128) / 2;
            storePlanes(_mm512_mul_ps(_mm512_permutex2var_ps(a, even, b), inverses),
                        q.high.data() + at, q.middle.data() + at, q.low.data() + at);
            storePlanes(_mm512_mul_ps(_mm512_permutex2var_ps(a, odd, b), inverses),
                        q.high.data() + half + at, q.middle.data() + half + at,
                        q.low.data() + half + at);
        }
    }
}

// Up to 16 scales or biases from element `index` on, in their stored type, as floats; lanes
// outside `in` are zero.
__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512
load16(const void* p, Dtype dtype, std::int64_t index, __mmask16 in) {
    switch (dtype) {
    case Dtype::bfloat16: {
        const __m256i raw =
            _mm256_maskz_loadu_epi16(in, static_cast<const std::uint16_t*>(p) + index);
        return _mm512_castsi512_ps(_mm512_slli_epi32(_mm512_cvtepu16_epi32(raw), 16));
    }
    case Dtype::float16:
        return _mm512_cvtph_ps(
            _mm256_maskz_loadu_epi16(in, static_cast<const std::uint16_t*>(p) + index));
    default:
        return _mm512_maskz_loadu_ps(in, static_cast<const float*>(p) + index);
    }
}

// Packed rows [begin, end) against the quantised input, `Rows` rows per pass so that each
// block of the input planes is loaded once for all of them. A 64-byte block holds 128 weights
// at 4 bits or 64 at 8; lane j of a block covers weights [j·p, j·p + p) (p = 8 or 4), which
// fixes the group whose scale the lane takes.
// `BlockIsGroup`: each block is exactly one group (8 bits in groups of 64, 4 bits in groups of
// 128), so a block's lanes share one scale, read as a broadcast.
template <int Bits, int Rows, bool BlockIsGroup>
__attribute__((target("avx512f,avx512bw,avx512vl,avx512vnni"))) void
gemvInteger512Rows(const std::uint8_t* packed, const Affine& affine, const Geometry& g,
                   int group_size, const IntegerInput& x, const float* groupSums, float* out,
                   std::int64_t first) {
    constexpr int perLane = Bits == 4 ? 8 : 4;
    constexpr std::int64_t blockWeights = 16 * perLane;
    constexpr int planes = kPlanes;
    constexpr int vectors = Bits == 4 ? 2 * planes : planes; // the even and odd halves (4 bits)
    const std::int64_t rowBytes = g.wordsPerRow * 4;
    const std::int64_t blocks = g.in / blockWeights;
    const std::int64_t half = g.in / 2;
    alignas(64) std::int32_t lanes[16];
    for (int j = 0; j < 16; ++j)
        lanes[j] = j * perLane / group_size;
    const __m512i laneGroup = _mm512_load_si512(lanes);
    const __m512i nibble = _mm512_set1_epi8(0x0f);
    const std::int8_t* plane[3] = {x.high.data(), x.middle.data(), x.low.data()};
    // Row r's scales (times the input's group scales) from scales[r · stride]; 16 zeros after
    // each row for the last block's full-width read. Sized by the call's rows, kept per thread.
    const std::int64_t stride = g.groups + 16;
    thread_local std::vector<float> rowScales;
    rowScales.assign(static_cast<std::size_t>(Rows * stride), 0.0f);
    float* const scales = rowScales.data();
    float biasTerm[Rows];
    for (int r = 0; r < Rows; ++r) {
        const std::int64_t n = first + r;
        // 16 groups at a time: per-element conversion would cost as much as the dot products.
        __m512 biasSum = _mm512_setzero_ps();
        for (std::int64_t k = 0; k < g.groups; k += 16) {
            const __mmask16 in =
                g.groups - k >= 16 ? __mmask16(0xffff) : __mmask16((1u << (g.groups - k)) - 1);
            const __m512 s = load16(affine.scales, affine.dtype, n * g.groups + k, in);
            const __m512 bias = load16(affine.biases, affine.dtype, n * g.groups + k, in);
            _mm512_mask_storeu_ps(
                scales + r * stride + k, in,
                _mm512_mul_ps(_mm512_mul_ps(s, _mm512_maskz_loadu_ps(in, x.scale.data() + k)),
                              _mm512_set1_ps(kPlaneUnit)));
            biasSum = _mm512_fmadd_ps(bias, _mm512_maskz_loadu_ps(in, groupSums + k), biasSum);
        }
        biasTerm[r] = _mm512_reduce_add_ps(biasSum);
    }
    __m512 total[Rows];
    for (int r = 0; r < Rows; ++r)
        total[r] = _mm512_setzero_ps();
    // How far ahead a row's blocks are prefetched: to the next pass's rows, or on the last pass
    // to its own (already read, so the hint costs nothing), which keeps the loop free of a test.
    const std::int64_t ahead = first + 2 * Rows <= g.rows ? Rows * rowBytes : 0;
    const std::uint8_t* const pass = packed + first * rowBytes;
    for (std::int64_t b = 0; b < blocks; ++b) {
        __m512i xs[vectors];
        for (int p = 0; p < planes; ++p) {
            xs[p] = _mm512_loadu_si512(plane[p] + b * 64);
            if constexpr (Bits == 4)
                xs[planes + p] = _mm512_loadu_si512(plane[p] + half + b * 64);
        }
        const std::int64_t firstGroup = b * blockWeights / group_size;
        for (int r = 0; r < Rows; ++r) {
            // The same block of the next pass's rows: the pass reads its rows as Rows
            // interleaved streams, which the hardware prefetcher alone follows too late to keep
            // every core fed. Non-temporal: weights are read once per product, and a decode
            // step streams hundreds of megabytes of them; kept out of the outer caches they
            // leave the key/value cache and the step's vectors there.
            const std::uint8_t* const block = pass + r * rowBytes + b * 64;
            _mm_prefetch(reinterpret_cast<const char*>(block + ahead), _MM_HINT_NTA);
            const __m512i bytes = _mm512_loadu_si512(block);
            // The planes' sums joined as (h·128 + m)·128 + l exactly, in units of the low
            // plane, each plane's products added onto the sum so far shifted by one step: a
            // lane's value stays below 2³¹ (8 bits: 4 · 255 · 127 · (128² + 128 + 1) < 2³¹),
            // so one conversion per block.
            __m512i whole = _mm512_setzero_si512();
            if constexpr (Bits == 4) {
                const __m512i even = _mm512_and_si512(bytes, nibble);
                const __m512i odd = _mm512_and_si512(_mm512_srli_epi16(bytes, 4), nibble);
                for (int p = 0; p < planes; ++p) {
                    if (p > 0)
                        whole = _mm512_slli_epi32(whole, kPlaneShift);
                    whole = _mm512_dpbusd_epi32(_mm512_dpbusd_epi32(whole, even, xs[p]), odd,
                                                xs[planes + p]);
                }
            } else {
                for (int p = 0; p < planes; ++p) {
                    if (p > 0)
                        whole = _mm512_slli_epi32(whole, kPlaneShift);
                    whole = _mm512_dpbusd_epi32(whole, bytes, xs[p]);
                }
            }
            const __m512 dot = _mm512_cvtepi32_ps(whole);
            const __m512 scale =
                BlockIsGroup ? _mm512_set1_ps(scales[r * stride + firstGroup])
                             : _mm512_permutexvar_ps(
                                   laneGroup, _mm512_loadu_ps(scales + r * stride + firstGroup));
            total[r] = _mm512_fmadd_ps(dot, scale, total[r]);
        }
    }
    for (int r = 0; r < Rows; ++r)
        out[first + r] = _mm512_reduce_add_ps(total[r]) + biasTerm[r];
}

template <int Bits>
void gemvInteger512(const std::uint8_t* packed, const Affine& affine, const Geometry& g,
                    int group_size, const IntegerInput& x, const float* groupSums, float* out,
                    std::int64_t begin, std::int64_t end) {
    constexpr int rowsPerPass = 8;
    constexpr int blockWeights = Bits == 4 ? 128 : 64;
    const auto rows = [&](auto blockIsGroup) {
        constexpr bool BlockIsGroup = decltype(blockIsGroup)::value;
        std::int64_t n = begin;
        for (; n + rowsPerPass <= end; n += rowsPerPass) {
            gemvInteger512Rows<Bits, rowsPerPass, BlockIsGroup>(packed, affine, g, group_size, x,
                                                                groupSums, out, n);
        }
        for (; n < end; ++n)
            gemvInteger512Rows<Bits, 1, BlockIsGroup>(packed, affine, g, group_size, x, groupSums,
                                                      out, n);
    };
    if (group_size == blockWeights) {
        rows(std::true_type{});
    } else {
        rows(std::false_type{});
    }
}

#pragma GCC diagnostic pop

#endif

// The kernel a single input row of `in` values takes at this setting: 512, 256 or 0 (portable).
int gemvKernel(std::int64_t in, int group_size, int bits) {
#if defined(__x86_64__)
    const int width = vectorWidth();
    if (width == 0 || (bits != 4 && bits != 8) || in / group_size > kMaxRowGroups)
        return 0;
    const std::int64_t blockWeights = bits == 4 ? 128 : 64;
    return width >= 512 && in % blockWeights == 0 ? 512 : 256;
#else
    (void)in, (void)group_size, (void)bits;
    return 0;
#endif
}

// The sum of each group of an input row, each added up in order from the group's first element.
// The groups are added up side by side: one group's additions each wait for the one before, and
// in turn they took a few microseconds per projection of a decode step.
void sumGroups(const float* x, std::int64_t groups, int group_size, float* sums) {
    std::fill(sums, sums + groups, 0.0f);
    for (int i = 0; i < group_size; ++i) {
        for (std::int64_t k = 0; k < groups; ++k)
            sums[k] += x[k * group_size + i];
    }
}

Geometry geometryOf(const PackedMatrix& m) {
    return {m.rows, m.in, m.groups, m.wordsPerRow};
}

} // namespace

void GemvInput::prepare(const float* x, std::int64_t length, int group_size, int bits_) {
    reserve(length, group_size, bits_);
    prepare_groups(x, 0, length / group_size);
}

void GemvInput::reserve(std::int64_t length, int group_size, int bits_) {
    checkSettings(group_size, bits_);
    in = length;
    groupSize = group_size;
    bits = bits_;
    kernel = gemvKernel(length, group_size, bits_);
    const auto n = static_cast<std::size_t>(length);
    const auto groups = static_cast<std::size_t>(length / group_size);
    values.resize(n);
    groupSums.resize(groups);
    if (kernel == 512) {
        high.resize(n);
        middle.resize(n);
        low.resize(n);
        scale.resize(groups);
    } else if (kernel == 256 && bits == 4) {
        even.resize(n / 2);
        odd.resize(n / 2);
    }
}

void GemvInput::prepare_groups(const float* x, std::int64_t firstGroup, std::int64_t endGroup) {
    const std::int64_t from = firstGroup * groupSize;
    // The last groups' call also takes any values after the last whole group.
    const std::int64_t to = endGroup == in / groupSize ? in : endGroup * groupSize;
    std::copy(x + from, x + to, values.begin() + from);
    sumGroups(x + from, endGroup - firstGroup, groupSize, groupSums.data() + firstGroup);
#if defined(__x86_64__)
    if (kernel == 512) {
        quantiseGroups(x, firstGroup, endGroup, *this);
    } else if (kernel == 256 && bits == 4) {
        for (std::int64_t i = from / 2; i < to / 2; ++i) {
            even[static_cast<std::size_t>(i)] = x[2 * i];
            odd[static_cast<std::size_t>(i)] = x[2 * i + 1];
        }
    }
#endif
}

PackedMatrix packed_matrix(const array& w, const array& scales, const array& biases, int group_size,
                           int bits) {
    const Geometry g = checkPacked(w, scales, biases, group_size, bits);
    if (w.ndim() != 2)
        throw TensorError("A packed matrix must be [N, K · bits / 32]");
    if (!w.is_contiguous() || !scales.is_contiguous() || !biases.is_contiguous() ||
        biases.dtype() != scales.dtype()) {
        throw TensorError("A packed matrix read in place needs contiguous parts and biases in "
                          "the scales' type");
    }
    PackedMatrix m;
    m.packed = w.data<std::uint8_t>();
    m.scales = scales.data<void>();
    m.biases = biases.data<void>();
    m.affineType = scales.dtype();
    m.rows = g.rows;
    m.in = g.in;
    m.groups = g.groups;
    m.wordsPerRow = g.wordsPerRow;
    m.groupSize = group_size;
    m.bits = bits;
    return m;
}

void gemv_rows(const PackedMatrix& m, const GemvInput& x, float* out, std::int64_t begin,
               std::int64_t end) {
    const Affine affine{m.scales, m.biases, m.affineType};
    const Geometry g = geometryOf(m);
    const float* groupSums = x.groupSums.data();
#if defined(__x86_64__)
    switch (x.kernel) {
    case 512:
        if (m.bits == 4) {
            gemvInteger512<4>(m.packed, affine, g, m.groupSize, x, groupSums, out, begin, end);
        } else {
            gemvInteger512<8>(m.packed, affine, g, m.groupSize, x, groupSums, out, begin, end);
        }
        return;
    case 256:
        if (m.bits == 8) {
            gemv256<8>(m.packed, affine, g, m.groupSize, x.values.data(), nullptr, groupSums, out,
                       begin, end);
        } else {
            gemv256<4>(m.packed, affine, g, m.groupSize, x.even.data(), x.odd.data(), groupSums,
                       out, begin, end);
        }
        return;
    default:
        break;
    }
#endif
    const std::int64_t rowBytes = m.wordsPerRow * 4;
    const std::int64_t groupBytes = static_cast<std::int64_t>(m.groupSize) * m.bits / 8;
    const float* px = x.values.data();
    float q[128];
    for (std::int64_t n = begin; n < end; ++n) {
        const std::uint8_t* row = m.packed + n * rowBytes;
        float acc = 0.0f;
        for (std::int64_t k = 0; k < m.groups; ++k) {
            unpack(row + k * groupBytes, m.bits, m.groupSize, q);
            const float s = affine.scale(n * m.groups + k);
            const float b = affine.bias(n * m.groups + k);
            const float d = detail::dot(q, px + k * m.groupSize, m.groupSize);
            acc += s * d + b * groupSums[k];
        }
        out[n] = acc;
    }
}

void dequantize_row(const PackedMatrix& m, std::int64_t row, float* out) {
    dequantizeRows(m.packed, Affine{m.scales, m.biases, m.affineType}, geometryOf(m), m.groupSize,
                   m.bits, row, 1, out);
}

namespace detail {
void limit_vector_width(int bits) {
    vectorWidthLimit = bits;
}
int vector_width() {
    return vectorWidth();
}
} // namespace detail

std::tuple<array, array, array> quantize(const array& w, int group_size, int bits) {
    checkSettings(group_size, bits);
    if (w.ndim() < 2)
        throw TensorError("quantize needs a matrix of at least two axes");
    if (!is_floating_point(w.dtype()))
        throw TensorError("quantize needs floating-point weights");
    const std::int64_t in = w.shape(-1);
    if (in % group_size != 0) {
        throw TensorError("The last axis (" + std::to_string(in) +
                          ") is not a multiple of the group size " + std::to_string(group_size));
    }
    const array values = detail::contiguous_f32(w);
    const std::int64_t rows = values.size() / std::max<std::int64_t>(in, 1);
    const std::int64_t groups = in / group_size;
    const Dtype affineType = w.dtype();
    Shape lead(w.shape().begin(), w.shape().end() - 1);
    Shape packedShape = lead, groupShape = lead;
    packedShape.push_back(in * bits / 32);
    groupShape.push_back(groups);
    array packed = zeros(packedShape, uint32);
    array scales = array::empty(groupShape, affineType);
    array biases = array::empty(groupShape, affineType);
    const float levels = static_cast<float>((1 << bits) - 1);
    const float* pv = values.data<float>();
    auto* bytes = packed.data<std::uint8_t>();
    const std::int64_t rowBytes = in * bits / 8;
    parallel_for(rows, 16, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            for (std::int64_t k = 0; k < groups; ++k) {
                const float* x = pv + r * in + k * group_size;
                float lo = x[0], hi = x[0];
                for (int i = 1; i < group_size; ++i)
                    lo = std::min(lo, x[i]), hi = std::max(hi, x[i]);
                // Scale and bias are rounded to their stored type first, and q is chosen against
                // the rounded values, so the stored triple is what reconstructs best.
                float scaleValue = (hi - lo) / levels, biasValue = lo;
                const std::int64_t at = r * groups + k;
                convert(&scaleValue, float32,
                        scales.data<std::byte>() +
                            at * static_cast<std::int64_t>(scales.itemsize()),
                        affineType, 1);
                convert(&biasValue, float32,
                        biases.data<std::byte>() +
                            at * static_cast<std::int64_t>(biases.itemsize()),
                        affineType, 1);
                convert(scales.data<std::byte>() +
                            at * static_cast<std::int64_t>(scales.itemsize()),
                        affineType, &scaleValue, float32, 1);
                convert(biases.data<std::byte>() +
                            at * static_cast<std::int64_t>(biases.itemsize()),
                        affineType, &biasValue, float32, 1);
                std::uint8_t* row = bytes + r * rowBytes;
                for (int i = 0; i < group_size; ++i) {
                    float q =
                        scaleValue > 0 ? std::nearbyint((x[i] - biasValue) / scaleValue) : 0.0f;
                    q = std::clamp(q, 0.0f, levels);
                    const auto value = static_cast<std::uint32_t>(q);
                    const std::int64_t bit = (k * group_size + i) * bits;
                    row[bit >> 3] |= static_cast<std::uint8_t>(value << (bit & 7));
                    if ((bit & 7) + bits > 8)
                        row[(bit >> 3) + 1] |= static_cast<std::uint8_t>(value >> (8 - (bit & 7)));
                }
            }
        }
    });
    return {packed, scales, biases};
}

array dequantize(const array& w0, const array& scales0, const array& biases0, int group_size,
                 int bits) {
    const array w = contiguous(w0);
    const array scales = contiguous(scales0);
    const array biases = contiguous(astype(biases0, scales0.dtype()));
    const Geometry g = checkPacked(w, scales, biases, group_size, bits);
    Shape shape(w.shape().begin(), w.shape().end() - 1);
    shape.push_back(g.in);
    array out = array::empty(shape, float32);
    const Affine affine{scales.data<void>(), biases.data<void>(), scales.dtype()};
    parallel_for(g.rows, 16, [&](std::int64_t begin, std::int64_t end) {
        dequantizeRows(w.data<std::uint8_t>(), affine, g, group_size, bits, begin, end - begin,
                       out.data<float>() + begin * g.in);
    });
    return astype(out, scales.dtype());
}

namespace {

// A few input rows (decode steps): stream the packed rows once, using
// Σ(s·q + b)·x = s·Σq·x + b·Σx per group.
void productFewRows(const std::uint8_t* packed, const Affine& affine, const Geometry& g,
                    int group_size, int bits, const float* px, std::int64_t M, float* po) {
    const std::int64_t K = g.in, N = g.rows;
    if (M == 1) {
        const PackedMatrix matrix{packed, affine.scales, affine.biases, affine.dtype, g.rows,
                                  g.in,   g.groups,      g.wordsPerRow, group_size,   bits};
        thread_local GemvInput input; // reused across calls: no allocation per step
        input.prepare(px, K, group_size, bits);
        const GemvInput& prepared = input; // resolved here, on the calling thread
        parallel_for(N, 64, [&](std::int64_t begin, std::int64_t end) {
            gemv_rows(matrix, prepared, po, begin, end);
        });
        return;
    }
    thread_local std::vector<float> groupSumStorage; // reused across decode steps
    groupSumStorage.resize(static_cast<std::size_t>(M * g.groups));
    float* const groupSums = groupSumStorage.data(); // resolved on the calling thread
    for (std::int64_t m = 0; m < M; ++m)
        sumGroups(px + m * K, g.groups, group_size, groupSums + m * g.groups);
    const std::int64_t rowBytes = g.wordsPerRow * 4;
    const std::int64_t groupBytes = static_cast<std::int64_t>(group_size) * bits / 8;
    parallel_for(N, 64, [&](std::int64_t begin, std::int64_t end) {
        float q[128];
        float acc[8];
        for (std::int64_t n = begin; n < end; ++n) {
            const std::uint8_t* row = packed + n * rowBytes;
            std::fill(acc, acc + M, 0.0f);
            for (std::int64_t k = 0; k < g.groups; ++k) {
                unpack(row + k * groupBytes, bits, group_size, q);
                const float s = affine.scale(n * g.groups + k);
                const float b = affine.bias(n * g.groups + k);
                for (std::int64_t m = 0; m < M; ++m) {
                    const float d = detail::dot(q, px + m * K + k * group_size, group_size);
                    acc[m] += s * d + b * groupSums[m * g.groups + k];
                }
            }
            for (std::int64_t m = 0; m < M; ++m)
                po[m * N + n] = acc[m];
        }
    });
}

// Longer inputs: each thread expands a tile of rows that its cache holds and multiplies it with
// sgemm at once, so the expanded weights never travel to memory and back.
// Where a product suits the panel kernel, the rows are dequantised straight into its panels
// instead.
void productManyRows(const std::uint8_t* packed, const Affine& affine, const Geometry& g,
                     int group_size, int bits, const float* px, std::int64_t M, float* po) {
    const std::int64_t K = g.in, N = g.rows;
    if (detail::panelsSuit(M, K)) {
        const detail::PanelPacker pack =
            detail::convertedRowsPacker(K, [&](std::int64_t first, int count, float* block) {
                dequantizeRows(packed, affine, g, group_size, bits, first, count, block);
            });
        detail::panelProducts(M, N, K, 1.0f, px, K, pack, 0.0f, po, N, get_num_threads());
        return;
    }
    const std::int64_t tileRows =
        std::max<std::int64_t>(16, (std::int64_t(1) << 17) / std::max<std::int64_t>(K, 1));
    parallel_for((N + tileRows - 1) / tileRows, 1, [&](std::int64_t begin, std::int64_t end) {
        thread_local std::vector<float> tile;
        tile.resize(static_cast<std::size_t>(tileRows * K));
        for (std::int64_t t = begin; t < end; ++t) {
            const std::int64_t first = t * tileRows;
            const std::int64_t count = std::min(tileRows, N - first);
            dequantizeRows(packed, affine, g, group_size, bits, first, count, tile.data());
            detail::sgemmSerial(false, true, M, count, K, 1.0f, px, K, tile.data(), K, 0.0f,
                                po + first, N);
        }
    });
}

} // namespace

array quantized_matmul(const array& x, const array& w0, const array& scales0, const array& biases0,
                       bool transpose, int group_size, int bits) {
    if (!transpose) {
        return matmul(x, dequantize(w0, scales0, biases0, group_size, bits));
    }
    const array w = contiguous(w0);
    const array scales = contiguous(scales0);
    const array biases = contiguous(astype(biases0, scales0.dtype()));
    const Geometry g = checkPacked(w, scales, biases, group_size, bits);
    if (w.ndim() != 2)
        throw TensorError("quantized_matmul needs a packed matrix [N, K · bits / 32]");
    if (x.ndim() == 0 || x.shape(-1) != g.in) {
        throw TensorError("quantized_matmul: input " + shape_string(x.shape()) + " does not have " +
                          std::to_string(g.in) + " features");
    }
    Dtype result = promote_types(x.dtype(), scales.dtype());
    if (!is_floating_point(result))
        result = float32;
    const array xs = detail::contiguous_f32(x);
    const std::int64_t M = xs.size() / std::max<std::int64_t>(g.in, 1);
    Shape outShape = x.shape();
    outShape.back() = g.rows;
    array out = array::empty(outShape, float32);
    const Affine affine{scales.data<void>(), biases.data<void>(), scales.dtype()};
    if (M <= 8) {
        productFewRows(w.data<std::uint8_t>(), affine, g, group_size, bits, xs.data<float>(), M,
                       out.data<float>());
    } else {
        productManyRows(w.data<std::uint8_t>(), affine, g, group_size, bits, xs.data<float>(), M,
                        out.data<float>());
    }
    return astype(out, result);
}

std::vector<array> quantized_matmul_shared(const array& x,
                                           const std::vector<QuantizedMatrix>& matrices,
                                           int group_size, int bits) {
    const auto separately = [&] {
        std::vector<array> results;
        for (const QuantizedMatrix& m : matrices) {
            results.push_back(quantized_matmul(x, m.w, m.scales, m.biases, true, group_size, bits));
        }
        return results;
    };
    const bool oneRow = x.ndim() > 0 && x.shape(-1) > 0 && x.size() == x.shape(-1);
    if (!oneRow || matrices.size() < 2)
        return separately();
    struct Part {
        array w, scales, biases;
        PackedMatrix matrix;
        std::int64_t first; // of the joined rows
        array out;
    };
    std::vector<Part> parts;
    std::int64_t total = 0;
    for (const QuantizedMatrix& m : matrices) {
        Part part{contiguous(m.w),
                  contiguous(m.scales),
                  contiguous(astype(m.biases, m.scales.dtype())),
                  {},
                  total,
                  {}};
        try {
            part.matrix = packed_matrix(part.w, part.scales, part.biases, group_size, bits);
        } catch (const TensorError&) {
            return separately(); // the single form reports any misfit
        }
        if (part.matrix.in != x.shape(-1))
            return separately();
        part.out = array::empty({part.matrix.rows}, float32);
        total += part.matrix.rows;
        parts.push_back(std::move(part));
    }
    const array xs = detail::contiguous_f32(x);
    thread_local GemvInput input; // reused across calls: no allocation per step
    input.prepare(xs.data<float>(), xs.size(), group_size, bits);
    const GemvInput& prepared = input; // resolved here, on the calling thread
    parallel_for(total, 64, [&](std::int64_t begin, std::int64_t end) {
        for (Part& part : parts) {
            const std::int64_t from = std::max(begin, part.first) - part.first;
            const std::int64_t to = std::min(end, part.first + part.matrix.rows) - part.first;
            if (from < to)
                gemv_rows(part.matrix, prepared, part.out.data<float>(), from, to);
        }
    });
    std::vector<array> results;
    for (Part& part : parts) {
        Shape shape = x.shape();
        shape.back() = part.matrix.rows;
        Dtype result = promote_types(x.dtype(), part.scales.dtype());
        if (!is_floating_point(result))
            result = float32;
        results.push_back(astype(reshape(part.out, shape), result));
    }
    return results;
}

} // namespace vell::tensor

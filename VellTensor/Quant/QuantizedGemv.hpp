#pragma once

// The single-row products of quantized_matmul in pieces, for callers that run their own threads
// and keep their own buffers (a decode step that runs as one team over preallocated memory):
// prepare the input row once, then compute any ranges of output rows on any threads. The values
// are the ones quantized_matmul gives for the same row, whatever the split into ranges.

#include "VellTensor/Core/Array.hpp"

#include <cstdint>
#include <vector>

namespace vell::tensor {

// A packed matrix in the linear-layer form [N, K · bits / 32] with its scales and biases, read
// where they lie; the arrays it was made from must outlive it.
struct PackedMatrix {
    const std::uint8_t* packed = nullptr;
    const void* scales = nullptr;
    const void* biases = nullptr;
    Dtype affineType = float32; // of both scales and biases
    std::int64_t rows = 0;      // N
    std::int64_t in = 0;        // K
    std::int64_t groups = 0;    // K / group size
    std::int64_t wordsPerRow = 0;
    int groupSize = 64;
    int bits = 4;
};

// Checks the parts as quantized_matmul does (TensorError when they do not fit), and also that
// they are contiguous and the biases have the scales' dtype, which quantized_matmul would copy.
PackedMatrix packed_matrix(const array& w, const array& scales, const array& biases, int group_size,
                           int bits);

// One input row in the forms the kernels read for one quantisation setting. Buffers are kept
// between calls, so preparing rows of one length again allocates nothing.
struct GemvInput {
    // Prepares `x` (`in` values, copied) for matrices of `group_size` and `bits`.
    void prepare(const float* x, std::int64_t in, int group_size, int bits);

    // The same in parts, for a row that several threads write group by group: `reserve` sets
    // the input up for the setting (allocating only when it needs more room), then each part
    // prepares its own groups [firstGroup, endGroup) of the whole row `x` once they are written;
    // parts of disjoint groups may run at the same time. Together they give what `prepare`
    // gives.
    void reserve(std::int64_t in, int group_size, int bits);
    void prepare_groups(const float* x, std::int64_t firstGroup, std::int64_t endGroup);

    // The kernel the setting takes on this processor: 512 (integer AVX-512), 256 (AVX2), 0.
    int kernel = 0;
    int groupSize = 64;
    int bits = 4;
    std::int64_t in = 0;
    std::vector<float> values, groupSums;
    std::vector<float> even, odd; // AVX2 at 4 bits: the even and odd elements apart
    // AVX-512: the input as three signed byte planes and one scale per group (see Quantize.cpp).
    std::vector<std::int8_t> high, middle, low;
    std::vector<float> scale;
};

// out[n] = row n of the matrix · the prepared input, for n in [begin, end). The input must have
// been prepared for the matrix's K, group size and bits.
void gemv_rows(const PackedMatrix& m, const GemvInput& x, float* out, std::int64_t begin,
               std::int64_t end);

// Row `row` of the matrix unpacked to `m.in` float32 values, as dequantize computes it.
void dequantize_row(const PackedMatrix& m, std::int64_t row, float* out);

} // namespace vell::tensor

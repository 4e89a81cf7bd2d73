#pragma once

#include "VellTensor/Core/Array.hpp"

#include <tuple>
#include <vector>

namespace vell::tensor {

// Affine group-wise quantisation. A matrix [rows, in] is cut into groups of `group_size`
// consecutive values along its last axis; each group stores a scale and a bias and every value
// becomes an unsigned `bits`-wide integer q with value ≈ scale · q + bias.
//
// Packed layout (the one checkpoints carry): each row is a little-endian bit stream in which
// value j occupies bits [j · bits, (j + 1) · bits), stored as uint32 words [rows, in · bits / 32].
// For 2, 4 and 8 bits that is LSB-first within each word; for 3 and 5 bits, packs of 8 values
// in 3 or 5 bytes; for 6 bits, packs of 4 values in 3 bytes. Scales and biases have shape
// [rows, in / group_size] and the dtype of the quantised matrix (float16, bfloat16 or float32).
//
// Group sizes: 32, 64, 128. Bits: 2, 3, 4, 5, 6, 8.
//
// Callable from any thread; packed weights are only read, so one loaded model serves any caller.

// Returns (packed weights, scales, biases). `w` has at least two axes; its last axis is a
// multiple of group_size.
std::tuple<array, array, array> quantize(const array& w, int group_size = 64, int bits = 4);

// Unpacks to [..., in] in the dtype of `scales`.
array dequantize(const array& w, const array& scales, const array& biases, int group_size = 64,
                 int bits = 4);

// x [..., K] times the quantised matrix. With `transpose` (the linear-layer form) w is
// [N, K · bits / 32] and the result [..., N] = x · Wᵀ; otherwise w is [K, N · bits / 32] and
// the result is x · W. The weights stay packed: rows are unpacked group by group as they are
// used, so the whole matrix is never expanded.
array quantized_matmul(const array& x, const array& w, const array& scales, const array& biases,
                       bool transpose = true, int group_size = 64, int bits = 4);

// One packed matrix of a group that multiplies the same input (transposed form).
struct QuantizedMatrix {
    array w;      // [N, K · bits / 32]
    array scales; // [N, K / group_size]
    array biases;
};

// x [..., K] times each matrix: the same results as one quantized_matmul(x, ..., true) per
// matrix. A single input row (a decode step's query, key and value projections, or its gate and
// up projections) is prepared once and all rows run as one job on the pool, which keeps every
// thread busy on matrices too small to share out well one by one.
std::vector<array> quantized_matmul_shared(const array& x,
                                           const std::vector<QuantizedMatrix>& matrices,
                                           int group_size = 64, int bits = 4);

} // namespace vell::tensor

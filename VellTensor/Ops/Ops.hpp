#pragma once

#include "VellTensor/Core/Array.hpp"

#include <optional>
#include <utility>
#include <vector>

namespace vell::tensor {

// Every operation is callable from any thread: it reads its inputs, never writes them, and
// returns a finished new array (or a view). Kernels spread over the shared thread pool.

// ---- construction -------------------------------------------------------------------------
array zeros(const Shape& shape, Dtype dtype = float32);
array ones(const Shape& shape, Dtype dtype = float32);
array full(const Shape& shape, float value, Dtype dtype = float32);
array zeros_like(const array& a);
array ones_like(const array& a);
// start, start + step, ... below stop. Integer arguments give int32, float arguments float32.
array arange(double start, double stop, double step, Dtype dtype);
array arange(int stop);
array arange(int start, int stop, int step = 1);
array arange(float start, float stop, float step = 1.0f);

// ---- elementwise, with broadcasting ------------------------------------------------------
// Operands broadcast numpy-style; the result has the promoted dtype. Integer operands
// compute in int64, floating ones in float32, and the result is stored in the promoted type.
array add(const array& a, const array& b);
array subtract(const array& a, const array& b);
array multiply(const array& a, const array& b);
array divide(const array& a, const array& b); // always floating
array maximum(const array& a, const array& b);
array minimum(const array& a, const array& b);
array power(const array& a, const array& b);
array equal(const array& a, const array& b);
array not_equal(const array& a, const array& b);
array less(const array& a, const array& b);
array less_equal(const array& a, const array& b);
array greater(const array& a, const array& b);
array greater_equal(const array& a, const array& b);
array logical_and(const array& a, const array& b);
array logical_or(const array& a, const array& b);
array logical_not(const array& a);
// Elements of `x` where `condition` is true, else of `y`.
array where(const array& condition, const array& x, const array& y);

array negative(const array& a);
array abs(const array& a); // magnitude for complex64
array square(const array& a);
array exp(const array& a);
array log(const array& a);
array log10(const array& a);
array sqrt(const array& a);
array rsqrt(const array& a);
array sin(const array& a);
array cos(const array& a);
array tanh(const array& a);
array erf(const array& a);
array sigmoid(const array& a);
array floor(const array& a);
array round(const array& a); // to nearest, ties to even
array clip(const array& a, std::optional<float> low, std::optional<float> high);
array real(const array& a);
array imag(const array& a);

// Scalars combine without widening a floating array: bf16 * 0.5f stays bf16.
array operator+(const array& a, const array& b);
array operator-(const array& a, const array& b);
array operator*(const array& a, const array& b);
array operator/(const array& a, const array& b);
array operator-(const array& a);
array operator+(const array& a, float b);
array operator-(const array& a, float b);
array operator*(const array& a, float b);
array operator/(const array& a, float b);
array operator+(float a, const array& b);
array operator-(float a, const array& b);
array operator*(float a, const array& b);
array operator/(float a, const array& b);

// ---- reductions ---------------------------------------------------------------------------
// Over the given axes (all axes when none are given).
array sum(const array& a, const std::vector<int>& axes, bool keepdims = false);
array sum(const array& a, int axis, bool keepdims = false);
array sum(const array& a, bool keepdims = false);
array mean(const array& a, const std::vector<int>& axes, bool keepdims = false);
array mean(const array& a, int axis, bool keepdims = false);
array mean(const array& a, bool keepdims = false);
array max(const array& a, const std::vector<int>& axes, bool keepdims = false);
array max(const array& a, int axis, bool keepdims = false);
array max(const array& a, bool keepdims = false);
array min(const array& a, const std::vector<int>& axes, bool keepdims = false);
array min(const array& a, int axis, bool keepdims = false);
array min(const array& a, bool keepdims = false);
array var(const array& a, const std::vector<int>& axes, bool keepdims = false, int ddof = 0);
array var(const array& a, int axis, bool keepdims = false, int ddof = 0);
array logsumexp(const array& a, int axis, bool keepdims = false);
// Index of the largest value along `axis`, the first one on ties (uint32).
array argmax(const array& a, int axis, bool keepdims = false);
array argmax(const array& a, bool keepdims = false); // over the flattened array
array argmin(const array& a, int axis, bool keepdims = false);

// Numerically stable softmax along the axes (computed in float32, result in a's dtype).
array softmax(const array& a, int axis = -1);
array softmax(const array& a, const std::vector<int>& axes);
array log_softmax(const array& a, int axis = -1);

// Running sum along `axis` (inclusive, or exclusive starting at 0; from the end when reverse).
array cumsum(const array& a, int axis, bool reverse = false, bool inclusive = true);
// Ascending, stable along `axis`; argsort gives the uint32 positions.
array sort(const array& a, int axis = -1);
array argsort(const array& a, int axis = -1);
// The k largest values along `axis`, largest first (ties keep their order).
array topk(const array& a, int k, int axis = -1);

// ---- shape ------------------------------------------------------------------------------
// One extent may be -1 and is inferred. A view when `a` is contiguous.
array reshape(const array& a, Shape shape);
array flatten(const array& a, int startAxis = 0, int endAxis = -1);
array transpose(const array& a, const std::vector<int>& axes); // a view
array transpose(const array& a);                               // reverses the axes
array swapaxes(const array& a, int axis1, int axis2);
array moveaxis(const array& a, int source, int destination);
array expand_dims(const array& a, int axis);
array expand_dims(const array& a, const std::vector<int>& axes);
array squeeze(const array& a, int axis);
array squeeze(const array& a, const std::vector<int>& axes);
array squeeze(const array& a);
array broadcast_to(const array& a, const Shape& shape); // a view with zero strides
Shape broadcast_shapes(const Shape& a, const Shape& b);
// A view of elements start[i], start[i] + step[i], ... below stop[i] on each axis.
// Bounds are clamped numpy-style; negative start/stop count from the end.
array slice(const array& a, const Shape& start, const Shape& stop, const Shape& step = {});
// slice along one axis.
array slice(const array& a, int axis, std::int64_t start, std::int64_t stop, std::int64_t step = 1);
array concatenate(const std::vector<array>& arrays, int axis = 0);
array stack(const std::vector<array>& arrays, int axis = 0);
// Into `parts` equal pieces, or at the given indices; views.
std::vector<array> split(const array& a, int parts, int axis = 0);
std::vector<array> split(const array& a, const Shape& indices, int axis = 0);
// Constant padding: widths[i] = {before, after} for axes[i].
array pad(const array& a, const std::vector<int>& axes,
          const std::vector<std::pair<std::int64_t, std::int64_t>>& widths, float value = 0.0f);
array pad(const array& a, const std::vector<std::pair<std::int64_t, std::int64_t>>& widths,
          float value = 0.0f);
// Rows of `a` along `axis` at `indices` (any shape; negative indices count from the end).
// An index outside the axis throws instead of reading outside the array.
array take(const array& a, const array& indices, int axis);
array take(const array& a, const array& indices); // from the flattened array
array take_along_axis(const array& a, const array& indices, int axis);
// Each element repeated `repeats` times along `axis`.
array repeat(const array& a, int repeats, int axis);
// The whole array repeated along each axis.
array tile(const array& a, const Shape& reps);
// `a` with the block starting at `start` replaced by `update` (same rank; converted to a's dtype).
// When `a` is the only holder of its buffer (the caller moved it in) the block is written in
// place and no memory is allocated: a key/value cache preallocated once is filled step by step
// as `cache = slice_update(std::move(cache), keys, {0, 0, offset, 0})`. Otherwise a copy is
// updated, so no other holder ever sees the change.
array slice_update(array a, const array& update, const Shape& start);

// A view with the given shape and strides over a's elements in row-major order starting
// at `offset`; throws when an element would lie outside a's data.
array as_strided(const array& a, Shape shape, Strides strides, std::int64_t offset = 0);

// ---- linear algebra ------------------------------------------------------------------------
// [..., M, K] x [..., K, N] with broadcast batch axes; 1-D operands as in numpy.
array matmul(const array& a, const array& b);
// c * beta + (a @ b) * alpha.
array addmm(const array& c, const array& a, const array& b, float alpha = 1.0f, float beta = 1.0f);

// ---- convolution (channels last) -------------------------------------------------------------
// input [N, L, C], weight [O, K, C / groups] -> [N, L', O]
array conv1d(const array& input, const array& weight, int stride = 1, int padding = 0,
             int dilation = 1, int groups = 1);
// input [N, H, W, C], weight [O, kh, kw, C / groups] -> [N, H', W', O]
array conv2d(const array& input, const array& weight, std::pair<int, int> stride = {1, 1},
             std::pair<int, int> padding = {0, 0}, std::pair<int, int> dilation = {1, 1},
             int groups = 1);

// Transposed 1-D convolution: input [N, L, C], weight [O, K, C] -> [N, L', O] with
// L' = (L − 1)·stride − 2·padding + dilation·(K − 1) + 1 + output_padding. Input position l adds
// its contribution through tap k at output position l·stride − padding + k·dilation.
array conv_transpose1d(const array& input, const array& weight, int stride = 1, int padding = 0,
                       int dilation = 1, int output_padding = 0);

} // namespace vell::tensor

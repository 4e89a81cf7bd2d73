#pragma once

#include "VellTensor/Core/Array.hpp"

#include <optional>
#include <string>

namespace vell::tensor {

// Callable from any thread; inputs are only read.

namespace fast {

// Normalisations over the last axis, computed in float32, result in x's dtype.
// rms_norm: x / sqrt(mean(x²) + eps) · weight.
array rms_norm(const array& x, const std::optional<array>& weight, float eps);
// The same on one row of n float32 values in place of an array (out may be in).
void rms_norm_row(const float* in, float* out, std::int64_t n, const float* weight, float eps);
// layer_norm: (x − mean) / sqrt(var + eps) · weight + bias.
array layer_norm(const array& x, const std::optional<array>& weight,
                 const std::optional<array>& bias, float eps);

// Rotary position embedding of x [..., L, D] over its first `dims` features (the rest pass
// through). Position of row l is (offset + l) · scale; feature pair j turns by
// position · base^(−2j / dims). Traditional pairs neighbours (2j, 2j + 1); otherwise the
// first half is rotated against the second half.
array rope(const array& x, int dims, bool traditional, std::optional<float> base, float scale,
           int offset, const std::optional<array>& freqs = std::nullopt);

// Fused attention: q [B, Hq, Lq, D], k [B, Hkv, Lk, D], v [B, Hkv, Lk, Dv] -> [B, Hq, Lq, Dv].
// Query head h reads key/value head h / (Hq / Hkv). `mask_mode` is "" or "causal" (query i
// sees keys j <= i + Lk − Lq); `mask` is additive (floating) or a keep-mask (bool), broadcast
// to [B, Hq, Lq, Lk].
array scaled_dot_product_attention(const array& q, const array& k, const array& v, float scale,
                                   const std::string& mask_mode = "",
                                   const std::optional<array>& mask = std::nullopt);

// One query row against one key/value head whose `Lk` rows lie one after another (keys of D
// values, values of Dv) in `type`: out (Dv values) = softmax(q · kᵀ · scale) · v, the values
// scaled_dot_product_attention gives that query without a mask. `scores` is scratch for Lk
// values; `widened` for Lk · max(D, Dv) values, used when the head is not float32.
void attend_one_query(const float* q, const void* keys, const void* values, Dtype type,
                      std::int64_t Lk, std::int64_t D, std::int64_t Dv, float scale, float* scores,
                      float* widened, float* out);

// In place on n float32 values: gate[i] = gate[i] · sigmoid(gate[i]) · up[i], the gated SiLU of
// a feed-forward layer. Vectorised where the processor allows (the exponential then within a
// few units in the last place of std::exp); spread over the thread pool.
void silu_gate(float* gate, const float* up, std::int64_t n);

} // namespace fast

namespace nn {

array relu(const array& x);
array silu(const array& x);        // x · sigmoid(x)
array gelu(const array& x);        // exact: 0.5 · x · (1 + erf(x / √2))
array gelu_approx(const array& x); // tanh form
// Splits `axis` in halves a, b and returns a · sigmoid(b).
array glu(const array& x, int axis = -1);

// Inference batch normalisation over the last (channel) axis with stored statistics.
array batch_norm(const array& x, const array& running_mean, const array& running_var,
                 const std::optional<array>& weight, const std::optional<array>& bias, float eps);

} // namespace nn

} // namespace vell::tensor

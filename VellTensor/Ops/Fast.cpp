#include "VellTensor/Ops/Fast.hpp"

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <limits>
#include <span>
#include <vector>

namespace vell::tensor {

namespace {

Dtype floatingResult(const array& x) {
    return is_floating_point(x.dtype()) ? x.dtype() : float32;
}

// A per-feature vector of length n as float32 values, or `fill` when absent.
std::vector<float> featureVector(const std::optional<array>& v, std::int64_t n, float fill,
                                 const char* what) {
    if (!v)
        return std::vector<float>(static_cast<std::size_t>(n), fill);
    if (v->size() != n) {
        throw TensorError(std::string(what) + " of shape " + shape_string(v->shape()) +
                          " does not match " + std::to_string(n) + " features");
    }
    return v->to_vector<float>();
}

template <typename RowFn> array perRow(const array& x, RowFn fn) {
    if (x.ndim() == 0)
        throw TensorError("Normalisation needs at least one axis");
    const array in = detail::contiguous_f32(x);
    const std::int64_t n = in.shape().back();
    const std::int64_t rows = n == 0 ? 0 : in.size() / n;
    array out = array::empty(in.shape(), float32);
    const float* pi = in.data<float>();
    float* po = out.data<float>();
    parallel_for(rows, std::max<std::int64_t>(1, 8192 / std::max<std::int64_t>(n, 1)),
                 [&](std::int64_t begin, std::int64_t end) {
                     for (std::int64_t r = begin; r < end; ++r)
                         fn(pi + r * n, po + r * n, n);
                 });
    return astype(out, floatingResult(x));
}

} // namespace

namespace fast {

void rms_norm_row(const float* in, float* out, std::int64_t n, const float* weight, float eps) {
    // The squares are summed in double, in eight running sums so that the additions do not wait
    // on each other.
    double sums[8] = {};
    std::int64_t i = 0;
    for (; i + 8 <= n; i += 8) {
        for (int j = 0; j < 8; ++j)
            sums[j] += double(in[i + j]) * in[i + j];
    }
    for (; i < n; ++i)
        sums[0] += double(in[i]) * in[i];
    double squares = 0;
    for (double part : sums)
        squares += part;
    const auto inv = static_cast<float>(1.0 / std::sqrt(squares / static_cast<double>(n) + eps));
    for (i = 0; i < n; ++i)
        out[i] = in[i] * inv * weight[i];
}

array rms_norm(const array& x, const std::optional<array>& weight, float eps) {
    const std::vector<float> w =
        featureVector(weight, x.ndim() ? x.shape(-1) : 0, 1.0f, "rms_norm weight");
    return perRow(x, [&](const float* in, float* out, std::int64_t n) {
        rms_norm_row(in, out, n, w.data(), eps);
    });
}

array layer_norm(const array& x, const std::optional<array>& weight,
                 const std::optional<array>& bias, float eps) {
    const std::int64_t features = x.ndim() ? x.shape(-1) : 0;
    const std::vector<float> w = featureVector(weight, features, 1.0f, "layer_norm weight");
    const std::vector<float> b = featureVector(bias, features, 0.0f, "layer_norm bias");
    return perRow(x, [&](const float* in, float* out, std::int64_t n) {
        double total = 0;
        for (std::int64_t i = 0; i < n; ++i)
            total += in[i];
        const double mean = total / static_cast<double>(n);
        double squares = 0;
        for (std::int64_t i = 0; i < n; ++i)
            squares += (in[i] - mean) * (in[i] - mean);
        const double inv = 1.0 / std::sqrt(squares / static_cast<double>(n) + eps);
        for (std::int64_t i = 0; i < n; ++i) {
            out[i] = static_cast<float>((in[i] - mean) * inv) * w[static_cast<std::size_t>(i)] +
                     b[static_cast<std::size_t>(i)];
        }
    });
}

array rope(const array& x, int dims, bool traditional, std::optional<float> base, float scale,
           int offset, const std::optional<array>& freqs) {
    if (x.ndim() < 2)
        throw TensorError("rope needs an array of at least two axes [..., L, D]");
    const std::int64_t D = x.shape(-1);
    const std::int64_t L = x.shape(-2);
    if (dims <= 0 || dims % 2 != 0 || dims > D) {
        throw TensorError("rope dims must be even and at most the feature width");
    }
    if (base.has_value() == freqs.has_value())
        throw TensorError("rope needs either a base or frequencies");
    const std::int64_t half = dims / 2;
    std::vector<float> inverse(static_cast<std::size_t>(half));
    if (freqs) {
        // Given frequencies are periods: the angle is position / freq.
        const std::vector<float> f = freqs->to_vector<float>();
        if (static_cast<std::int64_t>(f.size()) != half)
            throw TensorError("rope needs dims / 2 frequencies");
        for (std::int64_t j = 0; j < half; ++j)
            inverse[static_cast<std::size_t>(j)] = 1.0f / f[static_cast<std::size_t>(j)];
    } else {
        for (std::int64_t j = 0; j < half; ++j) {
            inverse[static_cast<std::size_t>(j)] =
                static_cast<float>(std::pow(double(*base), -2.0 * double(j) / double(dims)));
        }
    }
    // cos/sin table per position of this call.
    std::vector<float> cosines(static_cast<std::size_t>(L * half)),
        sines(static_cast<std::size_t>(L * half));
    for (std::int64_t l = 0; l < L; ++l) {
        const float position = static_cast<float>(offset + l) * scale;
        for (std::int64_t j = 0; j < half; ++j) {
            const float angle = position * inverse[static_cast<std::size_t>(j)];
            cosines[static_cast<std::size_t>(l * half + j)] = std::cos(angle);
            sines[static_cast<std::size_t>(l * half + j)] = std::sin(angle);
        }
    }
    const array in = detail::contiguous_f32(x);
    array out = array::empty(in.shape(), float32);
    const float* pi = in.data<float>();
    float* po = out.data<float>();
    const std::int64_t rows = D == 0 ? 0 : in.size() / D;
    parallel_for(rows, 64, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t r = begin; r < end; ++r) {
            const std::int64_t l = r % L;
            const float* a = pi + r * D;
            float* o = po + r * D;
            const float* c = cosines.data() + l * half;
            const float* s = sines.data() + l * half;
            for (std::int64_t j = 0; j < half; ++j) {
                const std::int64_t i1 = traditional ? 2 * j : j;
                const std::int64_t i2 = traditional ? 2 * j + 1 : j + half;
                o[i1] = a[i1] * c[j] - a[i2] * s[j];
                o[i2] = a[i1] * s[j] + a[i2] * c[j];
            }
            for (std::int64_t i = dims; i < D; ++i)
                o[i] = a[i];
        }
    });
    return astype(out, floatingResult(x));
}

namespace {

// `a` [B, H, L, D] with each head's rows contiguous, in its own floating type (float32 for any
// other type): the array itself when it already is (a growing key/value cache is a strided
// view whose heads lie apart), otherwise a contiguous copy.
array floatingStorage(const array& a) {
    const Dtype type = a.dtype();
    if (type != float32 && type != bfloat16 && type != float16)
        return detail::contiguous_f32(a);
    const bool rowsTogether = (a.shape(3) <= 1 || a.strides()[3] == 1) &&
                              (a.shape(2) <= 1 || a.strides()[2] == a.shape(3));
    return rowsTogether ? a : contiguous(a);
}

// One head's [L, D] slab as float32: the array's own memory when it is float32, otherwise a
// widened copy in `storage`, kept while the task stays on the same head. The storage is the
// thread's own and outlives the call, so that a decode step's attention takes no fresh pages
// from the system.
class HeadReader {
public:
    HeadReader(const array& a, std::int64_t headSize, std::vector<float>& storage)
        : a_(a), headSize_(headSize), storage_(storage) {
        if (a.dtype() != float32 && storage_.size() < static_cast<std::size_t>(headSize)) {
            storage_.resize(static_cast<std::size_t>(headSize));
        }
    }
    const float* head(std::int64_t batch, std::int64_t head) {
        const std::int64_t offset = batch * a_.strides()[0] + head * a_.strides()[1];
        if (a_.dtype() == float32)
            return a_.data<float>() + offset;
        if (offset != current_) {
            convert(a_.data<std::byte>() + offset * static_cast<std::int64_t>(a_.itemsize()),
                    a_.dtype(), storage_.data(), float32, static_cast<std::size_t>(headSize_));
            current_ = offset;
        }
        return storage_.data();
    }

private:
    const array& a_;
    std::int64_t headSize_;
    std::vector<float>& storage_;
    std::int64_t current_ = -1;
};

// out = softmax(scores) · values for one query row; `scores` is overwritten. A row whose keys
// are all masked attends to nothing and gives zeros rather than NaN.
void softmaxWeightedSum(float* scores, std::int64_t Lk, const float* values, std::int64_t Dv,
                        float* out) {
    float top = -std::numeric_limits<float>::infinity();
    for (std::int64_t j = 0; j < Lk; ++j)
        top = std::max(top, scores[j]);
    std::fill(out, out + Dv, 0.0f);
    if (top == -std::numeric_limits<float>::infinity()) {
        return;
    }
    double total = 0;
    for (std::int64_t j = 0; j < Lk; ++j) {
        scores[j] = std::exp(scores[j] - top);
        total += scores[j];
    }
    const auto inv = static_cast<float>(1.0 / total);
    for (std::int64_t j = 0; j < Lk; ++j) {
        const float w = scores[j] * inv;
        if (w == 0.0f)
            continue;
        const float* vj = values + j * Dv;
        for (std::int64_t d = 0; d < Dv; ++d)
            out[d] += w * vj[d];
    }
}

#if defined(__x86_64__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
// e^x in 16 lanes, within a few units in the last place: 2^n · e^r with n = round(x / ln 2) and
// a polynomial for e^r (|r| ≤ ln 2 / 2). Lanes are clamped to [−104, 88], so −∞ (a masked score)
// gives 0 and nothing overflows before the scaling.
__attribute__((target("avx512f"))) inline __m512 exp16(__m512 x) {
    x = _mm512_max_ps(_mm512_min_ps(x, _mm512_set1_ps(88.0f)), _mm512_set1_ps(-104.0f));
    const __m512 n = _mm512_roundscale_ps(_mm512_mul_ps(x, _mm512_set1_ps(1.44269504088896341f)),
                                          _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    // ln 2 in two parts, so that x − n · ln 2 stays exact for the n that occur.
    __m512 r = _mm512_fnmadd_ps(n, _mm512_set1_ps(0.693359375f), x);
    r = _mm512_fnmadd_ps(n, _mm512_set1_ps(-2.12194440e-4f), r);
    __m512 p = _mm512_set1_ps(1.9875691500e-4f);
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.3981999507e-3f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(8.3334519073e-3f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(4.1665795894e-2f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(1.6666665459e-1f));
    p = _mm512_fmadd_ps(p, r, _mm512_set1_ps(5.0000001201e-1f));
    p = _mm512_fmadd_ps(_mm512_mul_ps(p, r), r, _mm512_add_ps(r, _mm512_set1_ps(1.0f)));
    return _mm512_scalef_ps(p, n);
}

// x[j] = e^(x[j] − shift) for n values; returns their sum, added up in double.
__attribute__((target("avx512f"))) double expShiftedSum512(float* x, std::int64_t n, float shift) {
    const __m512 s = _mm512_set1_ps(shift);
    __m512d low = _mm512_setzero_pd(), high = _mm512_setzero_pd();
    for (std::int64_t j = 0; j < n; j += 16) {
        const __mmask16 in = n - j >= 16 ? __mmask16(0xffff) : __mmask16((1u << (n - j)) - 1);
        const __m512 e = exp16(_mm512_sub_ps(_mm512_maskz_loadu_ps(in, x + j), s));
        _mm512_mask_storeu_ps(x + j, in, e);
        const __m512 kept = _mm512_maskz_mov_ps(in, e);
        low = _mm512_add_pd(low, _mm512_cvtps_pd(_mm512_castps512_ps256(kept)));
        high = _mm512_add_pd(high, _mm512_cvtps_pd(_mm256_castpd_ps(
                                       _mm512_extractf64x4_pd(_mm512_castps_pd(kept), 1))));
    }
    return _mm512_reduce_add_pd(_mm512_add_pd(low, high));
}

__attribute__((target("avx512f"))) void siluGate512(float* gate, const float* up,
                                                    std::int64_t begin, std::int64_t end) {
    const __m512 one = _mm512_set1_ps(1.0f);
    for (std::int64_t j = begin; j < end; j += 16) {
        const __mmask16 in = end - j >= 16 ? __mmask16(0xffff) : __mmask16((1u << (end - j)) - 1);
        const __m512 g = _mm512_maskz_loadu_ps(in, gate + j);
        const __m512 sigmoid =
            _mm512_div_ps(one, _mm512_add_ps(one, exp16(_mm512_sub_ps(_mm512_setzero_ps(), g))));
        _mm512_mask_storeu_ps(
            gate + j, in,
            _mm512_mul_ps(_mm512_mul_ps(g, sigmoid), _mm512_maskz_loadu_ps(in, up + j)));
    }
}

__attribute__((target("avx512f,avx512bw,avx512vl"))) inline __m512 widen16(const std::uint16_t* p) {
    return _mm512_castsi512_ps(_mm512_slli_epi32(
        _mm512_cvtepu16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p))), 16));
}

// q · k for each of `Lk` bfloat16 key rows of `D` values (D a multiple of 16), widened in
// registers: a decode step's one query reads each cached key once, so widening the whole head
// into memory first would cost more than the products.
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
scoresAgainstBfloat16(const float* q, const std::uint16_t* keys, std::int64_t Lk, std::int64_t D,
                      float scale, float* scores) {
    // Four keys at a time: each key's sum is one chain of dependent additions, so one key alone
    // would leave the core waiting on each; four chains side by side keep it busy. Each key's
    // sum is formed in the same order as one at a time.
    std::int64_t j = 0;
    for (; j + 4 <= Lk; j += 4) {
        const std::uint16_t* k = keys + j * D;
        __m512 s0 = _mm512_setzero_ps(), s1 = _mm512_setzero_ps(), s2 = _mm512_setzero_ps(),
               s3 = _mm512_setzero_ps();
        for (std::int64_t d = 0; d < D; d += 16) {
            const __m512 qd = _mm512_loadu_ps(q + d);
            s0 = _mm512_fmadd_ps(qd, widen16(k + d), s0);
            s1 = _mm512_fmadd_ps(qd, widen16(k + D + d), s1);
            s2 = _mm512_fmadd_ps(qd, widen16(k + 2 * D + d), s2);
            s3 = _mm512_fmadd_ps(qd, widen16(k + 3 * D + d), s3);
        }
        scores[j] = _mm512_reduce_add_ps(s0) * scale;
        scores[j + 1] = _mm512_reduce_add_ps(s1) * scale;
        scores[j + 2] = _mm512_reduce_add_ps(s2) * scale;
        scores[j + 3] = _mm512_reduce_add_ps(s3) * scale;
    }
    for (; j < Lk; ++j) {
        const std::uint16_t* k = keys + j * D;
        __m512 sum = _mm512_setzero_ps();
        for (std::int64_t d = 0; d < D; d += 16)
            sum = _mm512_fmadd_ps(_mm512_loadu_ps(q + d), widen16(k + d), sum);
        scores[j] = _mm512_reduce_add_ps(sum) * scale;
    }
}

// out = Σ weights[j] · values[j] over bfloat16 value rows of `Dv` values (a multiple of 16, at
// most 256).
__attribute__((target("avx512f,avx512bw,avx512vl"))) void
weightedSumOfBfloat16(const float* weights, const std::uint16_t* values, std::int64_t Lk,
                      std::int64_t Dv, float* out) {
    __m512 sums[16];
    const std::int64_t chunks = Dv / 16;
    for (std::int64_t c = 0; c < chunks; ++c)
        sums[c] = _mm512_setzero_ps();
    for (std::int64_t j = 0; j < Lk; ++j) {
        const float w = weights[j];
        if (w == 0.0f)
            continue;
        const __m512 wv = _mm512_set1_ps(w);
        const std::uint16_t* v = values + j * Dv;
        for (std::int64_t c = 0; c < chunks; ++c)
            sums[c] = _mm512_fmadd_ps(wv, widen16(v + c * 16), sums[c]);
    }
    for (std::int64_t c = 0; c < chunks; ++c)
        _mm512_storeu_ps(out + c * 16, sums[c]);
}
#pragma GCC diagnostic pop
#endif

// softmax(scores) · values for one query row of bfloat16 values; as softmaxWeightedSum.
void softmaxWeightedSumBfloat16(float* scores, std::int64_t Lk, const std::uint16_t* values,
                                std::int64_t Dv, float* out) {
    float top = -std::numeric_limits<float>::infinity();
    for (std::int64_t j = 0; j < Lk; ++j)
        top = std::max(top, scores[j]);
    if (top == -std::numeric_limits<float>::infinity()) {
        std::fill(out, out + Dv, 0.0f);
        return;
    }
#if defined(__x86_64__)
    const double total = expShiftedSum512(scores, Lk, top);
#else
    double total = 0;
    for (std::int64_t j = 0; j < Lk; ++j)
        total += (scores[j] = std::exp(scores[j] - top));
#endif
    const auto inv = static_cast<float>(1.0 / total);
    for (std::int64_t j = 0; j < Lk; ++j)
        scores[j] *= inv;
#if defined(__x86_64__)
    weightedSumOfBfloat16(scores, values, Lk, Dv, out);
#endif
}

} // namespace

namespace {

// Whether a decode step's attention reads bfloat16 keys and values where they lie.
bool readsBfloat16Directly(Dtype keys, Dtype values, std::int64_t D, std::int64_t Dv) {
    return keys == bfloat16 && values == bfloat16 && D % 16 == 0 && Dv % 16 == 0 && Dv <= 256 &&
           detail::vector_width() >= 512;
}

} // namespace

void attend_one_query(const float* q, const void* keys, const void* values, Dtype type,
                      std::int64_t Lk, std::int64_t D, std::int64_t Dv, float scale, float* scores,
                      float* widened, float* out) {
    if (Lk == 0) {
        std::fill(out, out + Dv, 0.0f);
        return;
    }
#if defined(__x86_64__)
    if (readsBfloat16Directly(type, type, D, Dv)) {
        scoresAgainstBfloat16(q, static_cast<const std::uint16_t*>(keys), Lk, D, scale, scores);
        softmaxWeightedSumBfloat16(scores, Lk, static_cast<const std::uint16_t*>(values), Dv, out);
        return;
    }
#endif
    const float* k = static_cast<const float*>(keys);
    if (type != float32) {
        convert(keys, type, widened, float32, static_cast<std::size_t>(Lk * D));
        k = widened;
    }
    for (std::int64_t j = 0; j < Lk; ++j)
        scores[j] = detail::dot(q, k + j * D, D) * scale;
    const float* v = static_cast<const float*>(values);
    if (type != float32) {
        convert(values, type, widened, float32, static_cast<std::size_t>(Lk * Dv));
        v = widened;
    }
    softmaxWeightedSum(scores, Lk, v, Dv, out);
}

void silu_gate(float* gate, const float* up, std::int64_t n) {
    parallel_for(n, 512, [&](std::int64_t begin, std::int64_t end) {
#if defined(__x86_64__)
        if (detail::vector_width() >= 512) {
            siluGate512(gate, up, begin, end);
            return;
        }
#endif
        for (std::int64_t j = begin; j < end; ++j)
            gate[j] = gate[j] * (1.0f / (1.0f + std::exp(-gate[j]))) * up[j];
    });
}

array scaled_dot_product_attention(const array& q0, const array& k0, const array& v0, float scale,
                                   const std::string& mask_mode, const std::optional<array>& mask) {
    if (q0.ndim() != 4 || k0.ndim() != 4 || v0.ndim() != 4) {
        throw TensorError(
            "scaled_dot_product_attention needs [B, H, L, D] queries, keys and values");
    }
    const std::int64_t B = q0.shape(0), Hq = q0.shape(1), Lq = q0.shape(2), D = q0.shape(3);
    const std::int64_t Hkv = k0.shape(1), Lk = k0.shape(2), Dv = v0.shape(3);
    if (k0.shape(0) != B || v0.shape(0) != B || k0.shape(3) != D || v0.shape(1) != Hkv ||
        v0.shape(2) != Lk || Hkv == 0 || Hq % Hkv != 0) {
        throw TensorError("scaled_dot_product_attention: queries " + shape_string(q0.shape()) +
                          ", keys " + shape_string(k0.shape()) + " and values " +
                          shape_string(v0.shape()) + " do not fit");
    }
    if (!mask_mode.empty() && mask_mode != "causal")
        throw TensorError("Unknown mask mode \"" + mask_mode + "\"");
    if (!mask_mode.empty() && mask)
        throw TensorError("Give either a mask mode or a mask array, not both");
    const bool causal = mask_mode == "causal";
    const array q = detail::contiguous_f32(q0);
    // Keys and values stay in their stored type (a decode step's cache is bfloat16): each task
    // widens the one head it reads, in cache, instead of the whole cache being copied per call.
    const array k = floatingStorage(k0);
    const array v = floatingStorage(v0);
    std::optional<array> m;
    Strides maskStrides;
    bool boolMask = false;
    if (mask) {
        boolMask = mask->dtype() == bool_;
        const Shape full{B, Hq, Lq, Lk};
        m = boolMask ? broadcast_to(*mask, full) : broadcast_to(astype(*mask, float32), full);
        maskStrides = m->strides();
    }
    const std::int64_t group = Hq / Hkv;
    // A query or a few against bfloat16 keys and values (a decode step against its cache): read
    // the cache where it lies instead of widening every head into memory first.
    const bool direct = Lq <= 4 && readsBfloat16Directly(k.dtype(), v.dtype(), D, Dv);
    array out = array::empty({B, Hq, Lq, Dv}, float32);
    const float* pq = q.data<float>();
    float* po = out.data<float>();
    // One (batch, key/value head) pair per task, with the query heads that read it: scores =
    // q·kᵀ, masked softmax, then · v.
    parallel_for(B * Hkv, 1, [&](std::int64_t begin, std::int64_t end) {
        thread_local std::vector<float> scoreStorage, keyStorage, valueStorage;
        if (scoreStorage.size() < static_cast<std::size_t>(Lk))
            scoreStorage.resize(static_cast<std::size_t>(Lk));
        const std::span<float> scores(scoreStorage.data(),
                                      static_cast<std::size_t>(Lk)); // one query row at a time
        HeadReader keys(k, direct ? 0 : Lk * D, keyStorage),
            values(v, direct ? 0 : Lk * Dv, valueStorage);
        for (std::int64_t bh = begin * group; bh < end * group; ++bh) {
            const std::int64_t b = bh / Hq, h = bh % Hq, g = h / group;
            const float* qh = pq + (b * Hq + h) * Lq * D;
            const float* kh = direct ? nullptr : keys.head(b, g);
            const float* vh = direct ? nullptr : values.head(b, g);
            const std::uint16_t* kd =
                direct ? k.data<std::uint16_t>() + b * k.strides()[0] + g * k.strides()[1]
                       : nullptr;
            const std::uint16_t* vd =
                direct ? v.data<std::uint16_t>() + b * v.strides()[0] + g * v.strides()[1]
                       : nullptr;
            float* oh = po + (b * Hq + h) * Lq * Dv;
            if (Lk == 0) {
                std::fill(oh, oh + Lq * Dv, 0.0f);
                continue;
            }
            for (std::int64_t i = 0; i < Lq; ++i) {
                float* row = scores.data();
                const float* qi = qh + i * D;
                if (direct) {
#if defined(__x86_64__)
                    scoresAgainstBfloat16(qi, kd, Lk, D, scale, row);
#endif
                } else {
                    for (std::int64_t j = 0; j < Lk; ++j)
                        row[j] = detail::dot(qi, kh + j * D, D) * scale;
                }
                if (m) {
                    const std::int64_t base =
                        b * maskStrides[0] + h * maskStrides[1] + i * maskStrides[2];
                    for (std::int64_t j = 0; j < Lk; ++j) {
                        const std::int64_t at = base + j * maskStrides[3];
                        if (boolMask) {
                            if (!m->data<bool>()[at])
                                row[j] = -std::numeric_limits<float>::infinity();
                        } else {
                            row[j] += m->data<float>()[at];
                        }
                    }
                }
                if (causal) {
                    for (std::int64_t j = std::max<std::int64_t>(0, i + Lk - Lq + 1); j < Lk; ++j) {
                        row[j] = -std::numeric_limits<float>::infinity();
                    }
                }
                if (direct) {
                    softmaxWeightedSumBfloat16(row, Lk, vd, Dv, oh + i * Dv);
                } else {
                    softmaxWeightedSum(row, Lk, vh, Dv, oh + i * Dv);
                }
            }
        }
    });
    return astype(out, floatingResult(q0));
}

} // namespace fast

namespace nn {

array relu(const array& x) {
    return maximum(x, zeros({}, x.dtype()));
}

array silu(const array& x) {
    return multiply(x, sigmoid(x));
}

array gelu(const array& x) {
    // One pass over the elements (the encoder's convolutions put out tens of millions), with
    // the same float operations in the same order as the formula written with array operations.
    const array xf = detail::contiguous_f32(x);
    array y = array::empty(xf.shape(), float32);
    const float* in = xf.data<float>();
    float* out = y.data<float>();
    const auto c = static_cast<float>(M_SQRT1_2);
    parallel_for(xf.size(), 16384, [&](std::int64_t begin, std::int64_t end) {
        for (std::int64_t i = begin; i < end; ++i) {
            const float v = in[i];
            out[i] = (v * 0.5f) * (std::erf(v * c) + 1.0f);
        }
    });
    return astype(y, floatingResult(x));
}

array gelu_approx(const array& x) {
    const array xf = astype(x, float32);
    const float c = std::sqrt(2.0f / static_cast<float>(M_PI));
    const array y = xf * 0.5f * (tanh((xf + xf * xf * xf * 0.044715f) * c) + 1.0f);
    return astype(y, floatingResult(x));
}

array glu(const array& x, int axis) {
    const std::vector<array> halves = split(x, 2, axis);
    return multiply(halves[0], sigmoid(halves[1]));
}

array batch_norm(const array& x, const array& running_mean, const array& running_var,
                 const std::optional<array>& weight, const std::optional<array>& bias, float eps) {
    const std::int64_t channels = x.ndim() ? x.shape(-1) : 0;
    const std::vector<float> mean = featureVector(running_mean, channels, 0.0f, "batch_norm mean");
    const std::vector<float> variance =
        featureVector(running_var, channels, 1.0f, "batch_norm variance");
    const std::vector<float> w = featureVector(weight, channels, 1.0f, "batch_norm weight");
    const std::vector<float> b = featureVector(bias, channels, 0.0f, "batch_norm bias");
    std::vector<float> gain(static_cast<std::size_t>(channels)),
        shift(static_cast<std::size_t>(channels));
    for (std::size_t c = 0; c < gain.size(); ++c) {
        gain[c] = w[c] / std::sqrt(variance[c] + eps);
        shift[c] = b[c] - mean[c] * gain[c];
    }
    return perRow(x, [&](const float* in, float* out, std::int64_t n) {
        for (std::int64_t i = 0; i < n; ++i)
            out[i] = in[i] * gain[static_cast<std::size_t>(i)] + shift[static_cast<std::size_t>(i)];
    });
}

} // namespace nn

} // namespace vell::tensor

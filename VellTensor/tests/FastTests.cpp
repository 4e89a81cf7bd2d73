#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Kernels.hpp"
#include "VellTensor/tests/TestSupport.hpp"

namespace vell::tensor {
namespace {

using testing::allClose;
using testing::randomArray;
using testing::VectorWidthLimit;

TEST(Norms, RmsLayerAndBatchNormMatchTheirFormulas) {
    const array x = randomArray({3, 8}, 60, -2.0f, 2.0f);
    const array w = randomArray({8}, 61);
    const array b = randomArray({8}, 62);
    const auto xv = x.to_vector<float>(), wv = w.to_vector<float>(), bv = b.to_vector<float>();
    std::vector<float> rms, layer;
    for (int r = 0; r < 3; ++r) {
        double sq = 0, mean = 0, var = 0;
        for (int i = 0; i < 8; ++i)
            sq += xv[r * 8 + i] * xv[r * 8 + i], mean += xv[r * 8 + i] / 8.0;
        for (int i = 0; i < 8; ++i)
            var += (xv[r * 8 + i] - mean) * (xv[r * 8 + i] - mean) / 8.0;
        for (int i = 0; i < 8; ++i) {
            rms.push_back(static_cast<float>(xv[r * 8 + i] / std::sqrt(sq / 8 + 1e-6) * wv[i]));
            layer.push_back(
                static_cast<float>((xv[r * 8 + i] - mean) / std::sqrt(var + 1e-5) * wv[i] + bv[i]));
        }
    }
    EXPECT_TRUE(allClose(fast::rms_norm(x, w, 1e-6f), rms, {3, 8}));
    EXPECT_TRUE(allClose(fast::layer_norm(x, w, b, 1e-5f), layer, {3, 8}));
    EXPECT_EQ(fast::rms_norm(astype(x, bfloat16), astype(w, bfloat16), 1e-6f).dtype(), bfloat16);
    EXPECT_THROW(fast::rms_norm(x, randomArray({7}, 1), 1e-6f), TensorError);
    // Batch norm with stored statistics over the channel (last) axis.
    const array mean({1, -1}, {2}), var({4, 0.25f}, {2}), gain({2, 3}, {2}), shift({0.5f, 0}, {2});
    EXPECT_TRUE(allClose(nn::batch_norm(array({3, 0, 1, -1}, {2, 2}), mean, var, gain, shift, 0.0f),
                         {2 * 2 / 2.0f + 0.5f, 3 * 1 / 0.5f, 0.5f, 0.0f}, {2, 2}));
}

TEST(Activations, ExactGeluSiluGlu) {
    const array x({-3, -0.5f, 0, 0.5f, 3}, {5});
    std::vector<float> gelu, silu;
    for (float v : x.to_vector<float>()) {
        gelu.push_back(0.5f * v * (1 + std::erf(v / std::sqrt(2.0f))));
        silu.push_back(v / (1 + std::exp(-v)));
    }
    EXPECT_TRUE(allClose(nn::gelu(x), gelu, {5}, 1e-6f));
    EXPECT_TRUE(allClose(nn::silu(x), silu, {5}, 1e-6f));
    EXPECT_EQ(nn::relu(x).to_vector<float>(), (std::vector<float>{0, 0, 0, 0.5f, 3}));
    // The tanh form differs measurably, so the exact form is not silently the approximation.
    EXPECT_GT(std::fabs(nn::gelu_approx(array(-3.0f)).item<float>() - gelu[0]), 1e-5f);
    const array g = nn::glu(array({1, 2, 0, 100}, {1, 4}), -1);
    EXPECT_TRUE(allClose(g, {0.5f, 2.0f}, {1, 2}));
}

// rope by its definition on one row: position p = offset + l.
std::vector<float> ropeReference(const std::vector<float>& x, std::int64_t L, std::int64_t D,
                                 int dims, bool traditional, float base, int offset) {
    std::vector<float> out = x;
    const std::int64_t rows = static_cast<std::int64_t>(x.size()) / D;
    for (std::int64_t r = 0; r < rows; ++r) {
        const double p = static_cast<double>(offset + r % L);
        for (int j = 0; j < dims / 2; ++j) {
            const double theta = p * std::pow(base, -2.0 * j / dims);
            const std::int64_t a = r * D + (traditional ? 2 * j : j);
            const std::int64_t b = r * D + (traditional ? 2 * j + 1 : j + dims / 2);
            out[static_cast<std::size_t>(a)] =
                static_cast<float>(x[static_cast<std::size_t>(a)] * std::cos(theta) -
                                   x[static_cast<std::size_t>(b)] * std::sin(theta));
            out[static_cast<std::size_t>(b)] =
                static_cast<float>(x[static_cast<std::size_t>(a)] * std::sin(theta) +
                                   x[static_cast<std::size_t>(b)] * std::cos(theta));
        }
    }
    return out;
}

TEST(Rope, MatchesTheRotationFormula) {
    struct Case {
        int dims;
        bool traditional;
        float base;
        int offset;
    };
    const Case cases[] = {{8, false, 10000.0f, 0},
                          {8, true, 10000.0f, 3},
                          {4, false, 1000000.0f, 17},
                          {6, true, 500.0f, 1}};
    const array x = randomArray({2, 3, 5, 8}, 70); // [B, H, L, D]
    for (const Case& c : cases) {
        const auto expected =
            ropeReference(x.to_vector<float>(), 5, 8, c.dims, c.traditional, c.base, c.offset);
        EXPECT_TRUE(allClose(fast::rope(x, c.dims, c.traditional, c.base, 1.0f, c.offset), expected,
                             x.shape(), 1e-4f))
            << c.dims << c.traditional << c.offset;
    }
    // Decoding one position at offset t equals row t of the full sequence.
    const array full = fast::rope(x, 8, false, 10000.0f, 1.0f, 0);
    const array step = fast::rope(slice(x, 2, 4, 5), 8, false, 10000.0f, 1.0f, 4);
    EXPECT_TRUE(allClose(step, slice(full, 2, 4, 5), 1e-5f));
    EXPECT_THROW(fast::rope(x, 7, false, 10000.0f, 1.0f, 0), TensorError);
}

// Explicit softmax(scale · QKᵀ + mask) V per head, with head h reading kv head h / (Hq / Hkv).
std::vector<float> attentionReference(
    const array& q, const array& k, const array& v, float scale,
    const std::function<float(std::int64_t, std::int64_t, std::int64_t, std::int64_t)>& mask) {
    const auto qv = q.to_vector<float>(), kv = k.to_vector<float>(), vv = v.to_vector<float>();
    const std::int64_t B = q.shape(0), Hq = q.shape(1), Lq = q.shape(2), D = q.shape(3);
    const std::int64_t Hkv = k.shape(1), Lk = k.shape(2), Dv = v.shape(3);
    std::vector<float> out;
    for (std::int64_t b = 0; b < B; ++b)
        for (std::int64_t h = 0; h < Hq; ++h)
            for (std::int64_t i = 0; i < Lq; ++i) {
                const std::int64_t g = h * Hkv / Hq;
                std::vector<double> s(static_cast<std::size_t>(Lk));
                double top = -INFINITY;
                for (std::int64_t j = 0; j < Lk; ++j) {
                    double dot = 0;
                    for (std::int64_t d = 0; d < D; ++d)
                        dot += qv[static_cast<std::size_t>(((b * Hq + h) * Lq + i) * D + d)] *
                               kv[static_cast<std::size_t>(((b * Hkv + g) * Lk + j) * D + d)];
                    s[static_cast<std::size_t>(j)] = dot * scale + mask(b, h, i, j);
                    top = std::max(top, s[static_cast<std::size_t>(j)]);
                }
                double total = 0;
                for (auto& e : s)
                    total += (e = std::exp(e - top));
                for (std::int64_t d = 0; d < Dv; ++d) {
                    double o = 0;
                    for (std::int64_t j = 0; j < Lk; ++j)
                        o += s[static_cast<std::size_t>(j)] / total *
                             vv[static_cast<std::size_t>(((b * Hkv + g) * Lk + j) * Dv + d)];
                    out.push_back(static_cast<float>(o));
                }
            }
    return out;
}

TEST(Attention, EqualsExplicitSoftmaxWithGroupedHeadsAndMasks) {
    const array q = randomArray({2, 4, 3, 8}, 80);
    const array k = randomArray({2, 2, 5, 8}, 81);
    const array v = randomArray({2, 2, 5, 6}, 82);
    const float scale = 1.0f / std::sqrt(8.0f);
    const Shape out{2, 4, 3, 6};
    auto none = [](std::int64_t, std::int64_t, std::int64_t, std::int64_t) { return 0.0f; };
    EXPECT_TRUE(allClose(fast::scaled_dot_product_attention(q, k, v, scale),
                         attentionReference(q, k, v, scale, none), out));
    // Causal with fewer queries than keys: query i sees keys j <= i + (Lk - Lq).
    auto causal = [](std::int64_t, std::int64_t, std::int64_t i, std::int64_t j) {
        return j <= i + 2 ? 0.0f : -INFINITY;
    };
    EXPECT_TRUE(allClose(fast::scaled_dot_product_attention(q, k, v, scale, "causal"),
                         attentionReference(q, k, v, scale, causal), out));
    // Additive mask [Lq, Lk] broadcast over batch and heads.
    const array additive = randomArray({3, 5}, 83, -3.0f, 0.0f);
    const auto av = additive.to_vector<float>();
    auto add = [&](std::int64_t, std::int64_t, std::int64_t i, std::int64_t j) {
        return av[static_cast<std::size_t>(i * 5 + j)];
    };
    EXPECT_TRUE(allClose(fast::scaled_dot_product_attention(q, k, v, scale, "", additive),
                         attentionReference(q, k, v, scale, add), out));
    // Boolean keep-mask per batch [B, 1, 1, Lk] (padding of the second sequence).
    const array keep = reshape(array({1, 1, 1, 1, 1, 1, 1, 0, 0, 0}, {10}, bool_), {2, 1, 1, 5});
    auto padded = [](std::int64_t b, std::int64_t, std::int64_t, std::int64_t j) {
        return b == 1 && j >= 2 ? -INFINITY : 0.0f;
    };
    EXPECT_TRUE(allClose(fast::scaled_dot_product_attention(q, k, v, scale, "", keep),
                         attentionReference(q, k, v, scale, padded), out));
    // A query with every key masked attends to nothing rather than producing NaN.
    const array blind = zeros({2, 1, 1, 5}, bool_);
    EXPECT_EQ(max(abs(fast::scaled_dot_product_attention(q, k, v, scale, "", blind))).item<float>(),
              0.0f);
    EXPECT_THROW(fast::scaled_dot_product_attention(q, randomArray({2, 3, 5, 8}, 1),
                                                    randomArray({2, 3, 5, 6}, 2), scale),
                 TensorError);
}

// The gated SiLU on raw vectors, on the vector kernels and the portable ones, against the
// formula: over the exponential's whole range, a length that leaves a partial vector at the end,
// and values far past where e^x overflows or underflows.
TEST(Fast, SiluGateFollowsTheFormula) {
    std::vector<float> gate, up;
    for (int i = 0; i < 1001; ++i) {
        gate.push_back(-120.0f + 0.24f * float(i));
        up.push_back(1.0f + 0.001f * float(i));
    }
    gate.insert(gate.end(), {-1e30f, 1e30f, 0.0f});
    up.insert(up.end(), {2.0f, 2.0f, 2.0f});
    for (const int width : {512, 0}) {
        SCOPED_TRACE(width);
        const VectorWidthLimit limit(width);
        std::vector<float> out = gate;
        fast::silu_gate(out.data(), up.data(), static_cast<std::int64_t>(out.size()));
        for (std::size_t i = 0; i < gate.size(); ++i) {
            const double g = gate[i], expected = g / (1.0 + std::exp(-g)) * up[i];
            ASSERT_NEAR(out[i], expected, 1e-6 * std::max(1.0, std::fabs(expected)))
                << "gate " << g;
        }
    }
}

// A decode step's few queries against a bfloat16 cache read where it lies, also when the cache
// is a grown (strided) view, against the same attention in float32 of the same values.
TEST(Attention, FewQueriesAgainstABfloat16CacheAsInFloat32) {
    struct Case {
        std::int64_t queries;
        std::string mode;
        bool additive;
    };
    const Case cases[] = {
        {1, "", false}, {1, "causal", false}, {3, "causal", false}, {2, "", true}};
    const float scale = 1.0f / std::sqrt(32.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.queries << " queries, mode \"" << c.mode << "\"");
        const array q = randomArray({1, 4, c.queries, 32}, 90);
        // Nine cached positions, then the new ones appended in place.
        const array k = extend(astype(randomArray({1, 2, 9, 32}, 91), bfloat16),
                               astype(randomArray({1, 2, c.queries, 32}, 92), bfloat16), 2);
        const array v = extend(astype(randomArray({1, 2, 9, 16}, 93), bfloat16),
                               astype(randomArray({1, 2, c.queries, 16}, 94), bfloat16), 2);
        std::optional<array> mask;
        if (c.additive)
            mask = randomArray({c.queries, 9 + c.queries}, 95, -3.0f, 0.0f);
        const array expected = fast::scaled_dot_product_attention(
            q, astype(k, float32), astype(v, float32), scale, c.mode, mask);
        EXPECT_TRUE(allClose(fast::scaled_dot_product_attention(q, k, v, scale, c.mode, mask),
                             expected, 1e-5f));
    }
}

} // namespace
} // namespace vell::tensor

#include "VellTensor/Ops/Random.hpp"

namespace vell::tensor {
namespace {

TEST(RandomHelpers, RepeatableAndDistributedAsAsked) {
    auto k1 = random::key(5), k2 = random::key(5);
    EXPECT_EQ(random::normal({16}, float32, 0, 1, &k1).to_vector<float>(),
              random::normal({16}, float32, 0, 1, &k2).to_vector<float>());
    const array u = random::uniform(-2.0f, 3.0f, {4000});
    EXPECT_GE(min(u).item<float>(), -2.0f);
    EXPECT_LT(max(u).item<float>(), 3.0f);
    const array n = random::normal({20000}, float32, 1.0f, 2.0f);
    EXPECT_NEAR(mean(n).item<float>(), 1.0f, 0.05f);
    EXPECT_NEAR(var(n, 0).item<float>(), 4.0f, 0.2f);
    const array ints = random::randint(3, 7, {1000});
    EXPECT_EQ(min(ints).item<std::int32_t>(), 3);
    EXPECT_EQ(max(ints).item<std::int32_t>(), 6);
    // Categorical: a row whose other categories are masked always picks the open one, and
    // frequencies follow softmax of the logits.
    const array logits({-INFINITY, 0.0f, -INFINITY, std::log(1.0f), std::log(3.0f), -INFINITY},
                       {2, 3});
    auto key = random::key(9);
    int second = 0;
    for (int i = 0; i < 2000; ++i) {
        const auto picks = random::categorical(logits, -1, &key).to_vector<std::uint32_t>();
        ASSERT_EQ(picks[0], 1u);
        ASSERT_NE(picks[1], 2u);
        second += picks[1] == 1u;
    }
    EXPECT_NEAR(second / 2000.0, 0.75, 0.04);
}

} // namespace
} // namespace vell::tensor

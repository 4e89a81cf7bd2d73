#include "VellQwenRuntime/Attention/SDPA.hpp"

#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace vell {
namespace {

using tensor::array;
using tensor::Shape;

array randomArray(const Shape& shape, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-1.0f, 1.0f);
    std::vector<float> values(static_cast<std::size_t>(tensor::shape_size(shape)));
    for (float& v : values)
        v = distribution(generator);
    return array(values, shape);
}

// Attention written out element by element in the merged layout: query head h reads key/value
// head h / (hq / hkv); `mask` is [lq, lk] additive or empty.
std::vector<float> referenceAttention(const array& q, const array& k, const array& v, int hq,
                                      int hkv, int d, float scale, const std::vector<float>& mask) {
    const auto qs = q.to_vector<float>();
    const auto ks = k.to_vector<float>();
    const auto vs = v.to_vector<float>();
    const int b = static_cast<int>(q.shape(0));
    const int lq = static_cast<int>(q.shape(1));
    const int lk = static_cast<int>(k.shape(1));
    std::vector<float> out(static_cast<std::size_t>(b * lq * hq * d));
    for (int n = 0; n < b; ++n) {
        for (int h = 0; h < hq; ++h) {
            const int g = h / (hq / hkv);
            for (int i = 0; i < lq; ++i) {
                std::vector<double> scores(static_cast<std::size_t>(lk));
                double top = -INFINITY;
                for (int j = 0; j < lk; ++j) {
                    double s = 0;
                    for (int e = 0; e < d; ++e) {
                        s += qs[((n * lq + i) * hq + h) * d + e] *
                             ks[((n * lk + j) * hkv + g) * d + e];
                    }
                    scores[j] = s * scale + (mask.empty() ? 0.0 : mask[i * lk + j]);
                    top = std::max(top, scores[j]);
                }
                double total = 0;
                for (double& s : scores)
                    total += (s = std::exp(s - top));
                for (int e = 0; e < d; ++e) {
                    double acc = 0;
                    for (int j = 0; j < lk; ++j)
                        acc += scores[j] / total * vs[((n * lk + j) * hkv + g) * d + e];
                    out[((n * lq + i) * hq + h) * d + e] = static_cast<float>(acc);
                }
            }
        }
    }
    return out;
}

void expectClose(const std::vector<float>& actual, const std::vector<float>& expected,
                 float tolerance = 1e-4f) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_NEAR(actual[i], expected[i], tolerance) << "element " << i;
    }
}

struct AttentionCase {
    const char* name;
    int batch, lq, lk, hq, hkv, d;
    bool causalMask; // an additive causal mask [1, 1, lq, lk] aligned to the end of the keys
};

TEST(SDPATests, MultiHeadMatchesAttentionWrittenOut) {
    const AttentionCase cases[] = {
        {"equal heads, no mask", 2, 5, 5, 4, 4, 8, false},
        {"grouped 16 over 8 heads", 1, 3, 7, 16, 8, 4, false},
        {"one decoding step against cached keys", 1, 1, 9, 4, 2, 8, false},
        {"causal mask, longer keys", 1, 3, 6, 4, 2, 8, true},
        {"two queries per head group, batch 3", 3, 4, 4, 6, 3, 2, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const array q = randomArray({c.batch, c.lq, c.hq * c.d}, 1);
        const array k = randomArray({c.batch, c.lk, c.hkv * c.d}, 2);
        const array v = randomArray({c.batch, c.lk, c.hkv * c.d}, 3);
        const float scale = 1.0f / std::sqrt(static_cast<float>(c.d));
        std::vector<float> maskValues;
        std::optional<array> mask;
        if (c.causalMask) {
            for (int i = 0; i < c.lq; ++i) {
                for (int j = 0; j < c.lk; ++j)
                    maskValues.push_back(j <= i + (c.lk - c.lq) ? 0.0f : -1e9f);
            }
            mask = array(maskValues, {1, 1, c.lq, c.lk});
        }
        const array out = c.hq == c.hkv ? SDPA::multiHead(q, k, v, c.hq, c.d, scale, mask)
                                        : SDPA::multiHead(q, k, v, c.hq, c.hkv, c.d, scale, mask);
        EXPECT_EQ(out.shape(), (Shape{c.batch, c.lq, c.hq * c.d}));
        expectClose(out.to_vector<float>(),
                    referenceAttention(q, k, v, c.hq, c.hkv, c.d, scale, maskValues));

        // The causal mode of the kernel is the same mask.
        if (c.causalMask) {
            auto split = [](const array& x, int heads, int d) {
                return tensor::transpose(tensor::reshape(x, {x.shape(0), x.shape(1), heads, d}),
                                         {0, 2, 1, 3});
            };
            const array causal = SDPA::attendAndMerge(split(q, c.hq, c.d), split(k, c.hkv, c.d),
                                                      split(v, c.hkv, c.d), scale,
                                                      SDPA::MaskMode{SDPA::CausalMask{}});
            expectClose(causal.to_vector<float>(), out.to_vector<float>());
        }
    }
}

TEST(SDPATests, GroupedHeadsReadTheirOwnKeyValueHead) {
    // Values of key/value head g are all g: query heads 2g and 2g + 1 must come out as g.
    const int hq = 16, hkv = 8, d = 2, l = 3;
    std::vector<float> values;
    for (int j = 0; j < l; ++j) {
        for (int g = 0; g < hkv; ++g)
            values.insert(values.end(), d, static_cast<float>(g));
    }
    const array v(values, {1, l, hkv * d});
    const array out =
        SDPA::multiHead(randomArray({1, 2, hq * d}, 4), randomArray({1, l, hkv * d}, 5), v, hq, hkv,
                        d, 0.5f, std::nullopt);
    const auto result = out.to_vector<float>();
    for (int i = 0; i < 2; ++i) {
        for (int h = 0; h < hq; ++h) {
            EXPECT_NEAR(result[(i * hq + h) * d], static_cast<float>(h / 2), 1e-5f)
                << "query " << i << " head " << h;
        }
    }
}

TEST(SDPATests, BlockMaskKeepsWindowsApart) {
    const int l = 6, heads = 2, d = 4;
    std::vector<float> block(static_cast<std::size_t>(l * l));
    for (int i = 0; i < l; ++i) {
        for (int j = 0; j < l; ++j)
            block[i * l + j] = (i / 3 == j / 3) ? 0.0f : -1e9f;
    }
    const array mask(block, {1, 1, l, l});
    const array q = randomArray({1, l, heads * d}, 6);
    const array k = randomArray({1, l, heads * d}, 7);
    const array v = randomArray({1, l, heads * d}, 8);
    // Change the values of the second window only.
    auto changed = v.to_vector<float>();
    for (std::size_t i = static_cast<std::size_t>(3 * heads * d); i < changed.size(); ++i)
        changed[i] += 5.0f;
    const auto before = SDPA::multiHead(q, k, v, heads, d, 0.5f, mask).to_vector<float>();
    const auto after =
        SDPA::multiHead(q, k, array(changed, v.shape()), heads, d, 0.5f, mask).to_vector<float>();
    const std::size_t firstWindow = static_cast<std::size_t>(3 * heads * d);
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i < firstWindow) {
            EXPECT_EQ(before[i], after[i]) << i;
        } else {
            EXPECT_NEAR(after[i] - before[i], 5.0f, 1e-4f) << i;
        }
    }
}

TEST(SDPATests, MaskModes) {
    const int lq = 3, lk = 4, h = 2, d = 4;
    auto split = [](const array& x, int heads) {
        return tensor::transpose(tensor::reshape(x, {1, x.shape(1), heads, d}), {0, 2, 1, 3});
    };
    const array q = split(randomArray({1, lq, h * d}, 9), h);
    const array k = split(randomArray({1, lk, h * d}, 10), h);
    const array v = split(randomArray({1, lk, h * d}, 11), h);
    const array first({0, -1e9f, 0, 0, 0, 0, 0, -1e9f, 0, 0, 0, 0}, {1, 1, lq, lk});
    const array second({0, 0, 0, -1e9f, 0, 0, 0, 0, -1e9f, 0, 0, 0}, {1, 1, lq, lk});
    const array sum = tensor::add(first, second);
    const auto expectedSum =
        SDPA::attendAndMerge(q, k, v, 0.5f, std::optional<array>(sum)).to_vector<float>();

    struct ModeCase {
        const char* name;
        SDPA::MaskMode mode;
        std::vector<float> expected;
    };
    const ModeCase cases[] = {
        {"no mask is full attention", SDPA::NoMask{},
         SDPA::attendAndMerge(q, k, v, 0.5f, std::optional<array>()).to_vector<float>()},
        {"one tensor", first,
         SDPA::attendAndMerge(q, k, v, 0.5f, std::optional<array>(first)).to_vector<float>()},
        {"several additive tensors add up", std::vector<array>{first, second}, expectedSum},
        {"keep-masks combine with additive ones",
         std::vector<array>{first, tensor::greater(second, array(-1.0f))}, expectedSum},
        {"an empty list is no mask", std::vector<array>{},
         SDPA::attendAndMerge(q, k, v, 0.5f, std::optional<array>()).to_vector<float>()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const array out = SDPA::attendAndMerge(q, k, v, 0.5f, c.mode);
        EXPECT_EQ(out.shape(), (Shape{1, lq, h * d}));
        expectClose(out.to_vector<float>(), c.expected, 1e-6f);
    }
    // Full attention differs from a masked one, so the cases above are not vacuous.
    const auto full =
        SDPA::attendAndMerge(q, k, v, 0.5f, SDPA::MaskMode{SDPA::NoMask{}}).to_vector<float>();
    EXPECT_GT(std::fabs(full[0] - expectedSum[0]), 1e-4f);
}

TEST(SDPATests, MergeHeadsInterleavesHeadsPerPosition) {
    // [1, 2 heads, 2 positions, 2] -> [1, 2 positions, 4]: position-major, head after head.
    const array heads({0, 1, 2, 3, 10, 11, 12, 13}, {1, 2, 2, 2});
    const array merged = SDPA::mergeHeads(heads);
    EXPECT_EQ(merged.shape(), (Shape{1, 2, 4}));
    EXPECT_EQ(merged.to_vector<float>(), (std::vector<float>{0, 1, 10, 11, 2, 3, 12, 13}));
}

} // namespace
} // namespace vell

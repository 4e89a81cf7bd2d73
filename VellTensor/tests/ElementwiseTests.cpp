#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/tests/TestSupport.hpp"

#include <functional>

namespace vell::tensor {
namespace {

using testing::allClose;
using testing::randomArray;

// Naive broadcast reference: walks the output index and maps it into each operand.
std::vector<float> broadcastReference(const array& a, const array& b, const Shape& out,
                                      const std::function<float(float, float)>& f) {
    const std::vector<float> va = a.to_vector<float>();
    const std::vector<float> vb = b.to_vector<float>();
    std::vector<float> result;
    std::vector<std::int64_t> index(out.size(), 0);
    for (std::int64_t flat = 0; flat < shape_size(out); ++flat) {
        std::int64_t rest = flat;
        for (std::size_t d = out.size(); d-- > 0;) {
            index[d] = rest % out[d];
            rest /= out[d];
        }
        auto pick = [&](const array& x) {
            std::int64_t offset = 0;
            const std::size_t shift = out.size() - x.ndim();
            for (std::size_t d = 0; d < x.ndim(); ++d) {
                offset = offset * x.shape()[d] + (x.shape()[d] == 1 ? 0 : index[d + shift]);
            }
            return offset;
        };
        result.push_back(
            f(va[static_cast<std::size_t>(pick(a))], vb[static_cast<std::size_t>(pick(b))]));
    }
    return result;
}

TEST(Elementwise, BroadcastingMatchesNaiveReference) {
    struct Case {
        Shape a, b, out;
    };
    const Case cases[] = {
        {{2, 3}, {2, 3}, {2, 3}}, {{2, 3}, {3}, {2, 3}},    {{4, 1, 5}, {3, 1}, {4, 3, 5}},
        {{}, {2, 2}, {2, 2}},     {{1, 6}, {5, 1}, {5, 6}}, {{2, 0, 3}, {1, 3}, {2, 0, 3}},
    };
    std::uint32_t seed = 1;
    for (const Case& c : cases) {
        const array a = randomArray(c.a, seed++);
        const array b = randomArray(c.b, seed++, 0.5f, 2.0f);
        EXPECT_TRUE(allClose(a + b, broadcastReference(a, b, c.out, std::plus<float>()), c.out));
        EXPECT_TRUE(allClose(a / b, broadcastReference(a, b, c.out, std::divides<float>()), c.out));
        EXPECT_TRUE(allClose(
            maximum(a, b),
            broadcastReference(a, b, c.out, [](float x, float y) { return std::max(x, y); }),
            c.out));
    }
    // Strided operands (a transposed view) read correctly.
    const array m = randomArray({3, 4}, 50);
    const array t = transpose(m);
    EXPECT_TRUE(allClose(
        t * t, broadcastReference(contiguous(t), contiguous(t), {4, 3}, std::multiplies<float>()),
        {4, 3}));
    EXPECT_THROW(add(zeros({2, 3}), zeros({4})), TensorError);
}

TEST(Elementwise, ResultTypesFollowPromotionAndWeakScalars) {
    const array h = ones({2}, bfloat16);
    const array i = array::from_vector<std::int32_t>({7, -3}, {2});
    EXPECT_EQ((h * 0.5f).dtype(), bfloat16);
    EXPECT_EQ((h + ones({2}, float16)).dtype(), float32);
    EXPECT_EQ((i + i).dtype(), int32);
    EXPECT_EQ((i + i).to_vector<std::int32_t>(), (std::vector<std::int32_t>{14, -6}));
    EXPECT_EQ((i * 0.5f).dtype(), float32);
    EXPECT_EQ((i / array(2)).to_vector<float>(), (std::vector<float>{3.5f, -1.5f}));
    EXPECT_EQ(power(i, array(2)).to_vector<std::int32_t>(), (std::vector<std::int32_t>{49, 9}));
    // Large int64 values are added exactly, not through float.
    const array big = array::from_vector<std::int64_t>({(1LL << 40) + 1}, {1});
    EXPECT_EQ((big + big).to_vector<std::int64_t>()[0], (1LL << 41) + 2);
}

TEST(Elementwise, ComparisonsAndWhere) {
    const array a({1, 2, 3, NAN}, {4});
    const array b({3, 2, 1, 0}, {4});
    EXPECT_EQ(less(a, b).to_vector<bool>(), (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(greater_equal(a, b).to_vector<bool>(), (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(not_equal(a, a).to_vector<bool>(), (std::vector<bool>{false, false, false, true}));
    const array rows = expand_dims(arange(3), 1);
    const array cols = expand_dims(arange(4), 0);
    // The causal-style mask: where(cols > rows, -1e9, 0), broadcast to [3, 4].
    const array mask = where(greater(cols, rows), array(-1e9f), array(0.0f));
    EXPECT_EQ(mask.shape(), (Shape{3, 4}));
    EXPECT_EQ(mask.to_vector<float>(),
              (std::vector<float>{0, -1e9f, -1e9f, -1e9f, 0, 0, -1e9f, -1e9f, 0, 0, 0, -1e9f}));
    EXPECT_EQ(where(array(true), array(1), array(2.5f)).dtype(), float32);
}

TEST(Elementwise, UnaryFunctionsMatchTheStandardLibrary) {
    const array x = randomArray({257}, 9, 0.1f, 4.0f);
    const std::vector<float> v = x.to_vector<float>();
    struct Case {
        array (*op)(const array&);
        float (*ref)(float);
    };
    const Case cases[] = {
        {exp, [](float z) { return std::exp(z); }},
        {log, [](float z) { return std::log(z); }},
        {log10, [](float z) { return std::log10(z); }},
        {sqrt, [](float z) { return std::sqrt(z); }},
        {sin, [](float z) { return std::sin(z); }},
        {cos, [](float z) { return std::cos(z); }},
        {erf, [](float z) { return std::erf(z); }},
        {tanh, [](float z) { return std::tanh(z); }},
        {sigmoid, [](float z) { return 1.0f / (1.0f + std::exp(-z)); }},
        {rsqrt, [](float z) { return 1.0f / std::sqrt(z); }},
    };
    for (const Case& c : cases) {
        std::vector<float> expected;
        for (float z : v)
            expected.push_back(c.ref(z));
        EXPECT_TRUE(allClose(c.op(x), expected, {257}));
    }
    EXPECT_EQ(clip(array({-2, 0.5f, 3}), -1.0f, 1.0f).to_vector<float>(),
              (std::vector<float>{-1, 0.5f, 1}));
    EXPECT_EQ(round(array({0.5f, 1.5f, -2.5f, 2.6f})).to_vector<float>(),
              (std::vector<float>{0, 2, -2, 3}));
    EXPECT_EQ(exp(ones({2}, bfloat16)).dtype(), bfloat16);
}

} // namespace
} // namespace vell::tensor

#include "VellTensor/Core/TensorError.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/tests/TestSupport.hpp"

#include <vector>

namespace vell::tensor {
namespace {

using testing::allClose;
using testing::randomArray;

TEST(Reduce, AxesAndKeepdimsMatchNaiveSums) {
    const array x = randomArray({2, 3, 4}, 11);
    const std::vector<float> v = x.to_vector<float>();
    auto at = [&](int i, int j, int k) { return v[static_cast<std::size_t>((i * 3 + j) * 4 + k)]; };
    std::vector<float> over1, over02;
    for (int i = 0; i < 2; ++i)
        for (int k = 0; k < 4; ++k)
            over1.push_back(at(i, 0, k) + at(i, 1, k) + at(i, 2, k));
    for (int j = 0; j < 3; ++j) {
        float s = 0;
        for (int i = 0; i < 2; ++i)
            for (int k = 0; k < 4; ++k)
                s += at(i, j, k);
        over02.push_back(s);
    }
    EXPECT_TRUE(allClose(sum(x, 1), over1, {2, 4}));
    EXPECT_TRUE(allClose(sum(x, 1, true), over1, {2, 1, 4}));
    EXPECT_TRUE(allClose(sum(x, {0, -1}), over02, {3}));
    std::vector<float> means = over02;
    for (float& m : means)
        m /= 8;
    EXPECT_TRUE(allClose(mean(x, {2, 0}), means, {3}));
    EXPECT_EQ(sum(x).shape(), Shape{});
    EXPECT_THROW(sum(x, {1, -2}), TensorError);
    EXPECT_THROW(sum(x, 3), TensorError);
}

TEST(Reduce, MaxArgmaxAndVariance) {
    const array x({3, 7, 7, 1, -5, -5, -5, -9}, {2, 4});
    EXPECT_EQ(max(x, 1).to_vector<float>(), (std::vector<float>{7, -5}));
    EXPECT_EQ(min(x, 1).to_vector<float>(), (std::vector<float>{1, -9}));
    EXPECT_EQ(argmax(x, 1).dtype(), uint32);
    EXPECT_EQ(argmax(x, 1).to_vector<std::uint32_t>(),
              (std::vector<std::uint32_t>{1, 0})); // first on ties
    EXPECT_EQ(argmax(x).item<std::uint32_t>(), 1u);
    EXPECT_EQ(argmax(x, 0, true).shape(), (Shape{1, 4}));
    const array y({1, 2, 3, 4}, {4});
    EXPECT_FLOAT_EQ(var(y, 0).item<float>(), 1.25f);
    EXPECT_FLOAT_EQ(var(y, 0, false, 1).item<float>(), 5.0f / 3.0f);
    // Variance of large values with a small spread keeps its precision.
    EXPECT_NEAR(var(array({1e6f + 1, 1e6f + 2, 1e6f + 3}), 0).item<float>(), 2.0f / 3.0f, 1e-3);
}

// Rows as long as a vocabulary are scanned in pieces side by side; the answer is still the
// first winning index, ties and NaN included, across piece boundaries.
TEST(Reduce, ArgmaxOfLongRowsAcrossPieces) {
    constexpr std::int64_t n = 151936;
    struct Case {
        const char* name;
        std::vector<std::pair<std::int64_t, float>> set; // positions changed from 0
        std::uint32_t argmax, argmin;
    };
    const Case cases[] = {
        {"tie in a later piece", {{20000, 5}, {150000, 5}, {90000, -2}}, 20000, 90000},
        {"winner in the last piece", {{151935, 9}, {3, -1}}, 151935, 3},
        {"NaN never wins", {{0, NAN}, {70000, NAN}, {100000, 1}, {100001, -1}}, 100000, 100001},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<float> values(static_cast<std::size_t>(2 * n), 0.0f);
        for (const auto& [at, value] : c.set)
            values[static_cast<std::size_t>(n + at)] = value; // the second row
        values[7] = 1.0f;                                     // the first row's own winner
        const array x(values, {2, n});
        EXPECT_EQ(argmax(x, 1).to_vector<std::uint32_t>(),
                  (std::vector<std::uint32_t>{7, c.argmax}));
        EXPECT_EQ(argmin(astype(x, bfloat16), 1).to_vector<std::uint32_t>(),
                  (std::vector<std::uint32_t>{0, c.argmin}));
    }
}

TEST(Reduce, SoftmaxIsStableAndNormalised) {
    const array x({1000, 1001, 1002, -1e30f, 0, 1e30f}, {2, 3});
    const std::vector<float> s = softmax(x, -1).to_vector<float>();
    const float e1 = std::exp(-1.0f), e2 = std::exp(-2.0f);
    const float total = 1 + e1 + e2;
    EXPECT_NEAR(s[0], e2 / total, 1e-6);
    EXPECT_NEAR(s[2], 1 / total, 1e-6);
    EXPECT_NEAR(s[5], 1.0f, 1e-6);
    EXPECT_EQ(s[3], 0.0f);
    const array r = randomArray({3, 5, 2}, 5);
    EXPECT_TRUE(allClose(sum(softmax(r, 1), 1), ones({3, 2}).to_vector<float>(), {3, 2}));
    EXPECT_TRUE(allClose(exp(log_softmax(r, 0)), softmax(r, 0)));
    EXPECT_TRUE(allClose(logsumexp(r, 1), log(sum(exp(r), 1))));
}

TEST(ShapeOps, JoinSplitPadRepeat) {
    const array a = reshape(arange(0.0f, 6.0f), {2, 3});
    const array b = reshape(arange(6.0f, 8.0f), {2, 1});
    EXPECT_EQ(concatenate({a, b}, 1).to_vector<float>(),
              (std::vector<float>{0, 1, 2, 6, 3, 4, 5, 7}));
    EXPECT_EQ(stack({a, a}, 1).shape(), (Shape{2, 2, 3}));
    EXPECT_EQ(stack({a, a + 10.0f}, 2).to_vector<float>(),
              (std::vector<float>{0, 10, 1, 11, 2, 12, 3, 13, 4, 14, 5, 15}));
    const auto parts = split(a, Shape{1}, 1);
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[1].to_vector<float>(), (std::vector<float>{1, 2, 4, 5}));
    EXPECT_THROW(split(a, 2, 1), TensorError);
    EXPECT_EQ(pad(a, {1}, {{1, 2}}, -1.0f).to_vector<float>(),
              (std::vector<float>{-1, 0, 1, 2, -1, -1, -1, 3, 4, 5, -1, -1}));
    EXPECT_EQ(pad(array({1, 2}), {{0, 1}}).to_vector<float>(), (std::vector<float>{1, 2, 0}));
    EXPECT_EQ(repeat(array({1, 2}), 3, 0).to_vector<float>(),
              (std::vector<float>{1, 1, 1, 2, 2, 2}));
    EXPECT_EQ(tile(array({1, 2}), {2}).to_vector<float>(), (std::vector<float>{1, 2, 1, 2}));
    EXPECT_EQ(squeeze(expand_dims(a, {0, 3})).shape(), (Shape{2, 3}));
    EXPECT_THROW(squeeze(a, 0), TensorError);
    EXPECT_EQ(moveaxis(zeros({2, 3, 4}), 2, 0).shape(), (Shape{4, 2, 3}));
    EXPECT_EQ(flatten(zeros({2, 3, 4}), 1).shape(), (Shape{2, 12}));
    EXPECT_EQ(reshape(a, {-1}).shape(), (Shape{6}));
    EXPECT_THROW(reshape(a, {4, -1}), TensorError);
}

TEST(ShapeOps, TakeChecksEveryIndex) {
    const array table = reshape(arange(0.0f, 12.0f), {4, 3});
    const array ids = array::from_vector<std::int32_t>({3, 0, -1, 1}, {2, 2});
    const array rows = take(table, ids, 0);
    EXPECT_EQ(rows.shape(), (Shape{2, 2, 3}));
    EXPECT_EQ(rows.to_vector<float>(),
              (std::vector<float>{9, 10, 11, 0, 1, 2, 9, 10, 11, 3, 4, 5}));
    EXPECT_EQ(take(table, array::from_vector<std::uint32_t>({2}, {1}), 1).to_vector<float>(),
              (std::vector<float>{2, 5, 8, 11}));
    EXPECT_THROW(take(table, array::from_vector<std::int32_t>({4}, {1}), 0), TensorError);
    EXPECT_THROW(take(table, array::from_vector<std::int32_t>({-5}, {1}), 0), TensorError);
    EXPECT_THROW(take(table, array({1.0f}), 0), TensorError);
    const array order =
        array::from_vector<std::int32_t>({2, 0, 1, 1, 2, 0, 0, 0, 0, 2, 2, 2}, {4, 3});
    EXPECT_EQ(take_along_axis(table, order, 1).to_vector<float>(),
              (std::vector<float>{2, 0, 1, 4, 5, 3, 6, 6, 6, 11, 11, 11}));
}

// A growing sequence extended step by step equals the concatenation of its pieces, and arrays
// stay values: extending one prefix twice (two continuations) changes neither the prefix nor
// the other continuation, whichever of them used the room.
TEST(ShapeOps, ExtendGrowsLikeConcatenationAndNeverChangesAnExistingArray) {
    struct Case {
        Shape start;
        int axis;
        Dtype dtype;
    };
    const Case cases[] = {{{1, 2, 3, 4}, 2, bfloat16},
                          {{2, 3, 5}, 1, float32},
                          {{3, 4}, 0, float32},
                          {{2, 0, 3}, 1, float32}};
    for (const Case& c : cases) {
        Shape step = c.start;
        step[static_cast<std::size_t>(c.axis)] = 1;
        array grown = astype(testing::randomArray(c.start, 30), c.dtype);
        array expected = grown;
        std::vector<array> history{grown};
        std::vector<std::vector<float>> shown{grown.to_vector<float>()};
        for (std::uint32_t i = 0; i < 40;
             ++i) { // past the first room, so the store is replaced too
            const array piece = astype(testing::randomArray(step, 31 + i), c.dtype);
            grown = extend(grown, piece, c.axis);
            expected = concatenate({expected, piece}, c.axis);
            ASSERT_EQ(grown.shape(), expected.shape());
            ASSERT_EQ(grown.to_vector<float>(), expected.to_vector<float>())
                << "axis " << c.axis << ", step " << i;
            history.push_back(grown);
            shown.push_back(grown.to_vector<float>());
        }
        // Two continuations of one prefix, and the prefix itself, keep what they showed.
        const array prefix = history[10];
        const array first = extend(prefix, astype(testing::randomArray(step, 90), c.dtype), c.axis);
        const std::vector<float> firstShown = first.to_vector<float>();
        const array second =
            extend(prefix, astype(testing::randomArray(step, 91), c.dtype), c.axis);
        EXPECT_EQ(first.to_vector<float>(), firstShown);
        EXPECT_EQ(second.to_vector<float>(),
                  concatenate({prefix, astype(testing::randomArray(step, 91), c.dtype)}, c.axis)
                      .to_vector<float>());
        for (std::size_t i = 0; i < history.size(); ++i)
            EXPECT_EQ(history[i].to_vector<float>(), shown[i]) << "array " << i;
    }
    EXPECT_THROW(extend(zeros({2, 3}), zeros({3, 3}), 1),
                 TensorError); // differs off the joined axis
}

TEST(ShapeOps, AsStridedFramesAndStaysInBounds) {
    // Overlapping frames of length 4 with hop 2 over 10 samples.
    const array signal = arange(0.0f, 10.0f);
    const array frames = as_strided(signal, {4, 4}, {2, 1});
    EXPECT_EQ(frames.to_vector<float>(),
              (std::vector<float>{0, 1, 2, 3, 2, 3, 4, 5, 4, 5, 6, 7, 6, 7, 8, 9}));
    EXPECT_EQ(frames.buffer(), signal.buffer());
    EXPECT_THROW(as_strided(signal, {5, 4}, {2, 1}), TensorError);
    EXPECT_THROW(as_strided(signal, {2}, {1}, 9), TensorError);
    EXPECT_THROW(as_strided(signal, {2}, {-1}, 0), TensorError);
}

} // namespace
} // namespace vell::tensor

namespace vell::tensor {
namespace {

TEST(Ordering, CumsumSortArgsortTopk) {
    const array x({3, 1, 2, 1, 5, 4}, {2, 3});
    EXPECT_EQ(cumsum(x, 1).to_vector<float>(), (std::vector<float>{3, 4, 6, 1, 6, 10}));
    EXPECT_EQ(cumsum(x, 1, true).to_vector<float>(), (std::vector<float>{6, 3, 2, 10, 9, 4}));
    EXPECT_EQ(cumsum(x, 0, false, false).to_vector<float>(),
              (std::vector<float>{0, 0, 0, 3, 1, 2}));
    EXPECT_EQ(sort(x, 1).to_vector<float>(), (std::vector<float>{1, 2, 3, 1, 4, 5}));
    EXPECT_EQ(argsort(x, 0).to_vector<std::uint32_t>(),
              (std::vector<std::uint32_t>{1, 0, 0, 0, 1, 1}));
    // Stable on ties; NaN sorts last.
    EXPECT_EQ(argsort(array({2, NAN, 1, 2})).to_vector<std::uint32_t>(),
              (std::vector<std::uint32_t>{2, 0, 3, 1}));
    EXPECT_EQ(topk(array({1, 9, 3, 9, 7}), 3).to_vector<float>(), (std::vector<float>{9, 9, 7}));
    EXPECT_EQ(topk(x, 1, 1).to_vector<float>(), (std::vector<float>{3, 5}));
    EXPECT_THROW(topk(x, 4, 1), TensorError);
}

} // namespace
} // namespace vell::tensor

namespace vell::tensor {
namespace {

TEST(ShapeOps, SliceUpdateWritesInPlaceOnlyForTheSoleHolder) {
    // A cache [1, 2, 4, 3] filled one position at a time.
    array cache = zeros({1, 2, 4, 3});
    std::vector<array> steps;
    for (int t = 0; t < 4; ++t)
        steps.push_back(full({1, 2, 1, 3}, static_cast<float>(t + 1)));
    const void* storage = cache.buffer()->data();
    const std::size_t before = get_system_allocation_count();
    for (std::int64_t t = 0; t < 4; ++t) {
        cache = slice_update(std::move(cache), steps[static_cast<std::size_t>(t)], {0, 0, t, 0});
    }
    EXPECT_EQ(cache.buffer()->data(), storage);
    EXPECT_EQ(get_system_allocation_count(), before);
    EXPECT_EQ(slice(cache, 2, 2, 3).to_vector<float>(), std::vector<float>(6, 3.0f));
    // A shared buffer is never changed behind another holder's back.
    const array kept = cache;
    const array changed = slice_update(cache, zeros({1, 1, 1, 3}, bfloat16), {0, 1, 3, 0});
    EXPECT_NE(changed.buffer(), kept.buffer());
    EXPECT_EQ(kept.to_vector<float>()[23], 4.0f);
    EXPECT_EQ(changed.to_vector<float>()[23], 0.0f);
    EXPECT_EQ(changed.to_vector<float>()[20], 3.0f); // head 1, position 2: untouched
    EXPECT_EQ(changed.to_vector<float>()[11], 4.0f); // head 0, position 3: untouched
    EXPECT_THROW(slice_update(cache, zeros({1, 2, 2, 3}), {0, 0, 3, 0}), TensorError);
}

} // namespace
} // namespace vell::tensor

#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCohereRuntime/ConformerFrontend/ConformerEncoder.hpp"
#include "VellCohereRuntime/testing/NaiveMath.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vell {
namespace {

namespace ts = vell::tensor;
using testing::Matrix;

CohereTranscribeAudioEncoderConfig tinyEncoder() {
    return {/*dModel*/ 8,   /*ff*/ 2,     /*heads*/ 2,
            /*kernel*/ 3,   /*layers*/ 3, /*posEmbMaxLen*/ 16,
            /*channels*/ 4, /*factor*/ 8, /*featIn*/ 16};
}

ts::array randomArray(ts::Shape shape, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<float> data(static_cast<std::size_t>(ts::shape_size(shape)));
    for (auto& d : data) {
        d = normal(random);
    }
    return ts::array(data, shape);
}

TEST(ConformerEncoder, SubsamplingShortensTimeEightfoldRoundingUp) {
    ConformerEncoder encoder(tinyEncoder());
    testing::randomize(encoder, 1);
    const std::pair<std::int64_t, std::int64_t> rows[] = {{1000, 125}, {1001, 126}, {1002, 126},
                                                          {7, 1},      {8, 1},      {9, 2}};
    for (const auto& [frames, expected] : rows) {
        const auto [states, lengths] = encoder.forward(randomArray({1, 16, frames}, 2), {});
        EXPECT_EQ(states.shape(), (ts::Shape{1, expected, 8})) << frames;
        EXPECT_EQ(lengths.to_vector<std::int32_t>(), std::vector<std::int32_t>{int(expected)});
    }
}

TEST(ConformerEncoder, PositionalTableIsCachedUntilALongerWindowComes) {
    RelPositionalEncoding encoding(8, 512);
    const std::pair<std::int64_t, std::int64_t> rows[] = {{512, 1023}, {600, 1199}, {300, 1199}};
    for (const auto& [t, tableRows] : rows) {
        const auto p = encoding(ts::zeros({1, t, 8}));
        EXPECT_EQ(p.shape(), (ts::Shape{1, 2 * t - 1, 8}));
        EXPECT_EQ(encoding.tableRows(), tableRows);
    }
    const auto single = RelPositionalEncoding(4, 3)(ts::zeros({1, 1, 4})).to_vector<float>();
    EXPECT_EQ(single, (std::vector<float>{0, 1, 0, 1})); // relative position 0
}

// Relative-position attention written out: score(i, j) uses the embedding of relative position
// i − j, row (T − 1) − (i − j) of the embeddings.
TEST(ConformerEncoder, RelativePositionAttentionMatchesTheNaiveForm) {
    constexpr std::int64_t T = 5, d = 8, h = 2, dk = 4;
    RelPositionMultiHeadAttention attention(h, d);
    testing::randomize(attention, 3);
    const ts::array x = randomArray({1, T, d}, 4);
    RelPositionalEncoding encoding(d, 4);
    const ts::array pos = encoding(x);
    const Matrix actual = testing::toMatrix(attention.forward(x, pos, std::nullopt));

    const Matrix qkv = testing::linear(attention, "qkv_proj", testing::toMatrix(x));
    const Matrix p = testing::linear(attention, "pos_proj", testing::toMatrix(pos));
    const Matrix u = testing::parameter(attention, "pos_bias_u");
    const Matrix v = testing::parameter(attention, "pos_bias_v");
    Matrix merged = testing::zerosMatrix(T, d);
    for (std::int64_t head = 0; head < h; ++head) {
        for (std::int64_t i = 0; i < T; ++i) {
            std::vector<double> scores;
            for (std::int64_t j = 0; j < T; ++j) {
                double ac = 0, bd = 0;
                const auto row = (T - 1) - (i - j);
                for (std::int64_t c = 0; c < dk; ++c) {
                    const double q = qkv.at(i, head * dk + c);
                    ac += (q + u.at(head, c)) * qkv.at(j, d + head * dk + c);
                    bd += (q + v.at(head, c)) * p.at(row, head * dk + c);
                }
                scores.push_back((ac + bd) / std::sqrt(double(dk)));
            }
            testing::softmaxRow(scores);
            for (std::int64_t j = 0; j < T; ++j) {
                for (std::int64_t c = 0; c < dk; ++c) {
                    merged.at(i, head * dk + c) +=
                        scores[static_cast<std::size_t>(j)] * qkv.at(j, 2 * d + head * dk + c);
                }
            }
        }
    }
    const Matrix expected = testing::linear(attention, "out_proj", merged);
    for (std::size_t i = 0; i < expected.v.size(); ++i) {
        EXPECT_NEAR(actual.v[i], expected.v[i], 1e-4) << i;
    }
}

TEST(ConformerEncoder, ConvolutionBlockMatchesTheNaiveForm) {
    constexpr std::int64_t T = 6, d = 4, K = 3;
    ConformerConvolution conv(d, K);
    testing::randomize(conv, 5);
    const ts::array x = randomArray({1, T, d}, 6);
    const Matrix actual = testing::toMatrix(conv.forward(x, std::nullopt));

    const Matrix w1 = testing::parameter(conv, "pointwise_conv1.weight"); // [2d, 1·d]
    const Matrix b1 = testing::parameter(conv, "pointwise_conv1.bias");
    const Matrix projected = testing::linear(testing::toMatrix(x), w1, &b1);
    Matrix gated = testing::zerosMatrix(T, d);
    for (std::int64_t t = 0; t < T; ++t) {
        for (std::int64_t c = 0; c < d; ++c) {
            gated.at(t, c) = projected.at(t, c) / (1 + std::exp(-projected.at(t, d + c)));
        }
    }
    const Matrix dw = testing::parameter(conv, "depthwise_conv.weight"); // [d, K·1]
    const Matrix db = testing::parameter(conv, "depthwise_conv.bias");
    const Matrix mean = testing::parameter(conv, "batch_norm.running_mean");
    const Matrix var = testing::parameter(conv, "batch_norm.running_var");
    const Matrix bw = testing::parameter(conv, "batch_norm.weight");
    const Matrix bb = testing::parameter(conv, "batch_norm.bias");
    Matrix y = testing::zerosMatrix(T, d);
    for (std::int64_t t = 0; t < T; ++t) {
        for (std::int64_t c = 0; c < d; ++c) {
            double s = db.v[static_cast<std::size_t>(c)];
            for (std::int64_t k = 0; k < K; ++k) {
                const auto at = t + k - (K - 1) / 2;
                if (at >= 0 && at < T) {
                    s += dw.v[static_cast<std::size_t>(c * K + k)] * gated.at(at, c);
                }
            }
            s = (s - mean.v[static_cast<std::size_t>(c)]) /
                    std::sqrt(var.v[static_cast<std::size_t>(c)] + 1e-5) *
                    bw.v[static_cast<std::size_t>(c)] +
                bb.v[static_cast<std::size_t>(c)];
            y.at(t, c) = s / (1 + std::exp(-s));
        }
    }
    const Matrix w2 = testing::parameter(conv, "pointwise_conv2.weight");
    const Matrix b2 = testing::parameter(conv, "pointwise_conv2.bias");
    const Matrix expected = testing::linear(y, w2, &b2);
    for (std::size_t i = 0; i < expected.v.size(); ++i) {
        EXPECT_NEAR(actual.v[i], expected.v[i], 1e-4) << i;
    }
}

TEST(ConformerEncoder, RelShiftAlignsRelativePositions) {
    // y[i][r] = 10·i + r; after the shift row i starts at relative position (T − 1) − i.
    const ts::array y(std::vector<float>{0, 1, 2, 10, 11, 12}, {1, 1, 2, 3});
    const auto shifted = relShift(y).to_vector<float>();
    EXPECT_EQ(shifted[0], 1.0f);
    EXPECT_EQ(shifted[1], 2.0f);
    EXPECT_EQ(shifted[3], 10.0f);
    EXPECT_EQ(shifted[4], 11.0f);
}

TEST(ConformerEncoder, CancellationStopsBeforeTheNextLayer) {
    ConformerEncoder encoder(tinyEncoder());
    testing::randomize(encoder, 7);
    int calls = 0;
    EXPECT_THROW(encoder.forward(randomArray({1, 16, 40}, 8), [&] { return ++calls == 3; }),
                 CancellationError);
    EXPECT_EQ(calls, 3); // before layers 0 and 1, then before layer 2
    calls = 0;
    EXPECT_THROW(encoder.forward(randomArray({1, 16, 40}, 8), [&] { return ++calls == 4; }),
                 CancellationError); // after the last layer
}

} // namespace
} // namespace vell

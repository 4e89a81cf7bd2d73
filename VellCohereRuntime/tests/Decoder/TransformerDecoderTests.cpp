#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCohereRuntime/Decoder/TransformerDecoder.hpp"
#include "VellCohereRuntime/testing/NaiveMath.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace vell {
namespace {

namespace ts = vell::tensor;
using testing::Matrix;

constexpr std::int64_t H = 8, I = 16, N = 2, L = 2, S = 32, V = 20, E = 5;

CohereTranscribeConfig tinyConfig() {
    CohereTranscribeConfig config;
    config.vocabSize = V;
    config.decoder = {H, I, N, L, S};
    return config;
}

ts::array ids(const std::vector<int>& values) {
    std::vector<std::int32_t> v(values.begin(), values.end());
    return ts::array::from_vector(v, {1, static_cast<std::int64_t>(v.size())});
}

ts::array encoderStates(unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<float> normal;
    std::vector<float> data(E * H);
    for (auto& d : data) {
        d = normal(random);
    }
    return ts::array(data, {1, E, H});
}

// Attention of rows q against keys/values with optional causality, heads of width H / N.
Matrix attention(const Matrix& q, const Matrix& k, const Matrix& v, bool causal) {
    const auto d = H / N;
    Matrix out = testing::zerosMatrix(q.rows, H);
    for (std::int64_t h = 0; h < N; ++h) {
        for (std::int64_t i = 0; i < q.rows; ++i) {
            std::vector<double> scores;
            for (std::int64_t j = 0; j < k.rows; ++j) {
                double s = 0;
                for (std::int64_t c = 0; c < d; ++c) {
                    s += q.at(i, h * d + c) * k.at(j, h * d + c);
                }
                scores.push_back(causal && j > i ? -1e300 : s / std::sqrt(double(d)));
            }
            testing::softmaxRow(scores);
            for (std::int64_t j = 0; j < k.rows; ++j) {
                for (std::int64_t c = 0; c < d; ++c) {
                    out.at(i, h * d + c) +=
                        scores[static_cast<std::size_t>(j)] * v.at(j, h * d + c);
                }
            }
        }
    }
    return out;
}

Matrix columns(const Matrix& m, std::int64_t from, std::int64_t count) {
    Matrix out = testing::zerosMatrix(m.rows, count);
    for (std::int64_t r = 0; r < m.rows; ++r) {
        for (std::int64_t c = 0; c < count; ++c) {
            out.at(r, c) = m.at(r, from + c);
        }
    }
    return out;
}

// The whole decoder written out: every position sees itself and the positions before it.
Matrix naiveDecoder(const TransformerDecoderWrapper& decoder, const std::vector<int>& tokens,
                    const Matrix& encoded) {
    const FixedPositionalEncoding positions(H, S);
    const Matrix table = testing::toMatrix(positions.table());
    const Matrix embedding = testing::parameter(decoder, "embedding.token_embedding.weight");
    Matrix x = testing::zerosMatrix(static_cast<std::int64_t>(tokens.size()), H);
    for (std::int64_t t = 0; t < x.rows; ++t) {
        for (std::int64_t c = 0; c < H; ++c) {
            x.at(t, c) = embedding.at(tokens[static_cast<std::size_t>(t)], c) + table.at(t, c);
        }
    }
    x = testing::layerNorm(decoder, "embedding.layer_norm", x);
    for (std::int64_t l = 0; l < L; ++l) {
        const std::string p = "core.layers." + std::to_string(l) + ".";
        const Matrix selfQKV = testing::linear(decoder, p + "first_sub_layer.qkv_proj",
                                               testing::layerNorm(decoder, p + "layer_norm_1", x));
        Matrix a = attention(columns(selfQKV, 0, H), columns(selfQKV, H, H),
                             columns(selfQKV, 2 * H, H), true);
        x = testing::added(x, testing::linear(decoder, p + "first_sub_layer.out_proj", a));
        const Matrix crossQ = testing::linear(decoder, p + "second_sub_layer.qkv_proj",
                                              testing::layerNorm(decoder, p + "layer_norm_2", x));
        const Matrix crossKV = testing::linear(decoder, p + "second_sub_layer.qkv_proj", encoded);
        a = attention(columns(crossQ, 0, H), columns(crossKV, H, H), columns(crossKV, 2 * H, H),
                      false);
        x = testing::added(x, testing::linear(decoder, p + "second_sub_layer.out_proj", a));
        Matrix inner = testing::linear(decoder, p + "third_sub_layer.dense_in",
                                       testing::layerNorm(decoder, p + "layer_norm_3", x));
        for (auto& v : inner.v) {
            v = std::max(v, 0.0);
        }
        x = testing::added(x, testing::linear(decoder, p + "third_sub_layer.dense_out", inner));
    }
    return testing::layerNorm(decoder, "core.final_layer_norm", x);
}

TEST(TransformerDecoder, PositionTableInterleavesScaledSinesAndCosines) {
    const FixedPositionalEncoding table(4, 2);
    const auto v = table.table().to_vector<float>();
    const std::vector<float> expected = {0,
                                         0.5f,
                                         0,
                                         0.5f,
                                         std::sin(1.0f) / 2,
                                         std::cos(1.0f) / 2,
                                         std::sin(0.01f) / 2,
                                         std::cos(0.01f) / 2};
    for (std::size_t i = 0; i < v.size(); ++i) {
        EXPECT_NEAR(v[i], expected[i], 1e-6f) << i;
    }
}

TEST(TransformerDecoder, IncrementalDecodingMatchesTheNaiveDecoder) {
    TransformerDecoderWrapper decoder(tinyConfig());
    testing::randomize(decoder, 11);
    const ts::array encoded = encoderStates(5);
    const std::vector<int> prompt = {3, 7, 1, 1};
    const std::vector<int> steps = {4, 9, 12};

    ts::array x = decoder.embedding().forward(ids(prompt), ids({0, 1, 2, 3}));
    auto [h, cache] =
        decoder.core().forward(x, encoded, additiveCausalMask(4), std::nullopt, std::nullopt);
    std::vector<int> all = prompt;
    Matrix expected = naiveDecoder(decoder, all, testing::toMatrix(encoded));
    Matrix actual = testing::toMatrix(h);
    for (std::size_t i = 0; i < actual.v.size(); ++i) {
        ASSERT_NEAR(actual.v[i], expected.v[i], 1e-4) << i;
    }
    for (const int token : steps) {
        const int position = static_cast<int>(all.size());
        all.push_back(token);
        x = decoder.embedding().forward(ids({token}), ids({position}));
        std::tie(h, cache) =
            decoder.core().forward(x, encoded, std::nullopt, std::nullopt, std::move(cache));
        expected = naiveDecoder(decoder, all, testing::toMatrix(encoded));
        actual = testing::toMatrix(h);
        for (std::int64_t c = 0; c < H; ++c) {
            ASSERT_NEAR(actual.at(0, c), expected.at(expected.rows - 1, c), 1e-4) << position;
        }
    }
    EXPECT_EQ(cache.cachedLength, 7);
    ASSERT_EQ(cache.layers.size(), static_cast<std::size_t>(L));
    for (const auto& layer : cache.layers) {
        EXPECT_EQ(layer.selfKeys->shape(), (ts::Shape{1, N, 7, H / N}));
        EXPECT_EQ(layer.crossKeys->shape(), (ts::Shape{1, N, E, H / N}));
        EXPECT_TRUE(layer.isCrossUpdated);
    }
}

TEST(TransformerDecoder, NoMaskMeansEveryPositionSeesEveryOther) {
    TransformerDecoderWrapper decoder(tinyConfig());
    testing::randomize(decoder, 12);
    const ts::array encoded = encoderStates(6);
    const auto firstRow = [&](const std::vector<int>& tokens, bool causal) {
        const ts::array x = decoder.embedding().forward(ids(tokens), ids({0, 1, 2}));
        std::optional<ts::array> mask;
        if (causal) {
            mask = additiveCausalMask(3);
        }
        const auto h = decoder.core().forward(x, encoded, mask, std::nullopt, std::nullopt).first;
        return testing::toMatrix(ts::slice(h, 1, 0, 1)).v;
    };
    EXPECT_EQ(firstRow({1, 2, 3}, true), firstRow({1, 2, 9}, true));
    EXPECT_NE(firstRow({1, 2, 3}, false), firstRow({1, 2, 9}, false));
}

TEST(TransformerDecoder, CrossCacheWithAMissingTensorIsRecomputed) {
    const DecoderAttention attention(H, N, 0);
    testing::randomize(const_cast<DecoderAttention&>(attention), 13);
    const ts::array x = encoderStates(1);
    const ts::array context = encoderStates(2);
    CohereTranscribeDecoderLayerKVCache stale;
    stale.isCrossUpdated = true;
    stale.crossKeys = ts::zeros({1, N, E, H / N});
    const auto [fresh, freshCache] =
        attention.forward(x, context, std::nullopt, std::nullopt, true);
    const auto [again, againCache] = attention.forward(x, context, std::nullopt, stale, true);
    EXPECT_EQ(again.to_vector<float>(), fresh.to_vector<float>());
    EXPECT_EQ(againCache.crossKeys->to_vector<float>(), freshCache.crossKeys->to_vector<float>());
}

TEST(TransformerDecoder, FeedForwardActivationNames) {
    const std::pair<const char*, const char*> rows[] = {
        {"relu", "relu"}, {"GELU", "gelu"}, {"SwIsH", "silu"}, {"silu", "silu"}, {"tanh", "tanh"}};
    const ts::array x(std::vector<float>{-1.0f, 0.5f, 2.0f, -0.25f}, {1, 1, 4});
    for (const auto& [name, stored] : rows) {
        DecoderFeedForward block(4, 4, name);
        EXPECT_EQ(block.hiddenAct(), stored);
        // Identity projections show the activation itself.
        ts::nn::WeightMap eye;
        std::vector<float> identity(16, 0.0f);
        for (int i = 0; i < 4; ++i) {
            identity[static_cast<std::size_t>(i * 5)] = 1.0f;
        }
        eye.emplace("dense_in.weight", ts::array(identity, {4, 4}));
        eye.emplace("dense_out.weight", ts::array(identity, {4, 4}));
        block.update(eye);
        const auto y = block(x).to_vector<float>();
        const std::string kind = stored;
        const float input = -1.0f;
        const float expected = kind == "gelu"
                                   ? 0.5f * input * (1 + std::erf(input / std::sqrt(2.0f)))
                               : kind == "silu" ? input / (1 + std::exp(-input))
                                                : 0.0f; // relu, and relu for unknown names
        EXPECT_NEAR(y[0], expected, 1e-5f) << name;
    }
}

} // namespace
} // namespace vell

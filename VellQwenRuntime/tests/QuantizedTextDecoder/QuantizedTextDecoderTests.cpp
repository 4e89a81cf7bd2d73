#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"

#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace vell {
namespace {

using tensor::array;
using tensor::Shape;
using testing::tinyDecoderCheckpoint;
using testing::tinyDecoderConfig;

std::unique_ptr<QuantizedTextModel> loadedDecoder(const TextDecoderConfig& config,
                                                  tensor::Dtype scalesType) {
    return testing::loadedTinyDecoder(config, scalesType);
}

std::vector<float> dequantized(const testing::TensorMap& w, const std::string& prefix,
                               const TextDecoderConfig& c) {
    return tensor::dequantize(w.at(prefix + ".weight"), w.at(prefix + ".scales"),
                              w.at(prefix + ".biases"), static_cast<int>(c.groupSize),
                              static_cast<int>(c.bits))
        .to_vector<float>();
}

using Matrix = std::vector<std::vector<double>>; // [positions][features]

// y = x · Wᵀ with W [out, in] row-major.
Matrix linear(const Matrix& x, const std::vector<float>& w, std::size_t out) {
    Matrix y(x.size(), std::vector<double>(out));
    const std::size_t in = x.front().size();
    for (std::size_t p = 0; p < x.size(); ++p) {
        for (std::size_t o = 0; o < out; ++o) {
            double s = 0;
            for (std::size_t i = 0; i < in; ++i)
                s += x[p][i] * w[o * in + i];
            y[p][o] = s;
        }
    }
    return y;
}

// RMS normalisation of each `width`-wide piece of every row.
Matrix rmsNorm(Matrix x, const array& weight, std::size_t width, double eps) {
    const auto w = weight.to_vector<float>();
    for (auto& row : x) {
        for (std::size_t start = 0; start < row.size(); start += width) {
            double sq = 0;
            for (std::size_t i = 0; i < width; ++i)
                sq += row[start + i] * row[start + i];
            const double r = 1.0 / std::sqrt(sq / static_cast<double>(width) + eps);
            for (std::size_t i = 0; i < width; ++i)
                row[start + i] *= r * w[i];
        }
    }
    return x;
}

// Rotates every head of each row at its absolute position; the first half of a head turns
// against the second half.
void rope(Matrix& x, std::size_t headDim, double base) {
    const std::size_t half = headDim / 2;
    for (std::size_t p = 0; p < x.size(); ++p) {
        for (std::size_t start = 0; start < x[p].size(); start += headDim) {
            for (std::size_t j = 0; j < half; ++j) {
                const double angle = static_cast<double>(p) *
                                     std::pow(base, -2.0 * static_cast<double>(j) / headDim);
                const double a = x[p][start + j];
                const double b = x[p][start + j + half];
                x[p][start + j] = a * std::cos(angle) - b * std::sin(angle);
                x[p][start + j + half] = a * std::sin(angle) + b * std::cos(angle);
            }
        }
    }
}

// The decoder written out in double precision over one sequence of token ids.
Matrix referenceForward(const testing::TensorMap& w, const TextDecoderConfig& c,
                        const std::vector<int>& ids) {
    const std::size_t hidden = c.hiddenSize, hd = c.headDim, nh = c.numHeads, nkv = c.numKVHeads;
    const std::size_t inner = c.intermediateSize;
    Matrix h;
    for (int id : ids) {
        const array one = tensor::array::from_vector(std::vector<std::int32_t>{id}, {1});
        const auto row =
            tensor::dequantize(tensor::take(w.at("model.embed_tokens.weight"), one, 0),
                               tensor::take(w.at("model.embed_tokens.scales"), one, 0),
                               tensor::take(w.at("model.embed_tokens.biases"), one, 0), 64, 8)
                .to_vector<float>();
        h.emplace_back(row.begin(), row.end());
    }
    const double eps = c.rmsNormEps;
    for (std::int64_t layer = 0; layer < c.numLayers; ++layer) {
        const std::string p = "model.layers." + std::to_string(layer);
        const Matrix xn = rmsNorm(h, w.at(p + ".input_layernorm.weight"), hidden, eps);
        Matrix q = rmsNorm(linear(xn, dequantized(w, p + ".self_attn.q_proj", c), nh * hd),
                           w.at(p + ".self_attn.q_norm.weight"), hd, eps);
        Matrix k = rmsNorm(linear(xn, dequantized(w, p + ".self_attn.k_proj", c), nkv * hd),
                           w.at(p + ".self_attn.k_norm.weight"), hd, eps);
        const Matrix v = linear(xn, dequantized(w, p + ".self_attn.v_proj", c), nkv * hd);
        rope(q, hd, c.ropeTheta);
        rope(k, hd, c.ropeTheta);
        Matrix attended(ids.size(), std::vector<double>(nh * hd));
        for (std::size_t head = 0; head < nh; ++head) {
            const std::size_t g = head / (nh / nkv);
            for (std::size_t i = 0; i < ids.size(); ++i) {
                std::vector<double> weights(i + 1);
                double top = -1e300, total = 0;
                for (std::size_t j = 0; j <= i; ++j) {
                    double s = 0;
                    for (std::size_t d = 0; d < hd; ++d)
                        s += q[i][head * hd + d] * k[j][g * hd + d];
                    weights[j] = s / std::sqrt(static_cast<double>(hd));
                    top = std::max(top, weights[j]);
                }
                for (double& x : weights)
                    total += (x = std::exp(x - top));
                for (std::size_t d = 0; d < hd; ++d) {
                    for (std::size_t j = 0; j <= i; ++j)
                        attended[i][head * hd + d] += weights[j] / total * v[j][g * hd + d];
                }
            }
        }
        const Matrix o = linear(attended, dequantized(w, p + ".self_attn.o_proj", c), hidden);
        for (std::size_t i = 0; i < h.size(); ++i) {
            for (std::size_t d = 0; d < hidden; ++d)
                h[i][d] += o[i][d];
        }
        const Matrix hn = rmsNorm(h, w.at(p + ".post_attention_layernorm.weight"), hidden, eps);
        const Matrix gate = linear(hn, dequantized(w, p + ".mlp.gate_proj", c), inner);
        Matrix up = linear(hn, dequantized(w, p + ".mlp.up_proj", c), inner);
        for (std::size_t i = 0; i < up.size(); ++i) {
            for (std::size_t d = 0; d < inner; ++d)
                up[i][d] *= gate[i][d] / (1.0 + std::exp(-gate[i][d]));
        }
        const Matrix down = linear(up, dequantized(w, p + ".mlp.down_proj", c), hidden);
        for (std::size_t i = 0; i < h.size(); ++i) {
            for (std::size_t d = 0; d < hidden; ++d)
                h[i][d] += down[i][d];
        }
    }
    return rmsNorm(h, w.at("model.norm.weight"), hidden, eps);
}

array idsArray(const std::vector<int>& ids) {
    return array::from_vector(std::vector<std::int32_t>(ids.begin(), ids.end()),
                              {1, static_cast<std::int64_t>(ids.size())});
}

::testing::AssertionResult closeTo(const array& actual, const array& expected, float tolerance) {
    if (actual.shape() != expected.shape()) {
        return ::testing::AssertionFailure() << tensor::shape_string(actual.shape()) << " vs "
                                             << tensor::shape_string(expected.shape());
    }
    const auto a = actual.to_vector<float>();
    const auto e = expected.to_vector<float>();
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!(std::fabs(a[i] - e[i]) <= tolerance * std::max(1.0f, std::fabs(e[i])))) {
            return ::testing::AssertionFailure()
                   << "element " << i << ": " << a[i] << " vs " << e[i];
        }
    }
    return ::testing::AssertionSuccess();
}

const std::vector<int> promptIds{151644, 8948, 198, 151645, 151669, 151643};

TEST(QuantizedTextDecoderTests, BuildsTheParameterTreeWithPlaceholdersOfTheFinalShapes) {
    const TextDecoderConfig config = tinyDecoderConfig(2);
    const QuantizedTextModel model(config);
    const auto parameters = model.parameters();
    struct Expected {
        const char* path;
        Shape shape;
        tensor::Dtype dtype;
    };
    const Expected cases[] = {
        {"embedTokens.weight", {151936, 16}, tensor::uint32},
        {"embedTokens.scales", {151936, 1}, tensor::bfloat16},
        {"embedTokens.biases", {151936, 1}, tensor::bfloat16},
        {"layers.1.selfAttn.qProj.weight", {64, 16}, tensor::uint32},
        {"layers.1.selfAttn.kProj.scales", {32, 1}, tensor::float32},
        {"layers.0.selfAttn.oProj.weight", {64, 16}, tensor::uint32},
        {"layers.0.selfAttn.qNorm.weight", {16}, tensor::float32},
        {"layers.0.inputLayerNorm.weight", {64}, tensor::float32},
        {"layers.0.postAttentionLayerNorm.weight", {64}, tensor::float32},
        {"layers.1.mlp.downProj.scales", {64, 2}, tensor::float32},
        {"norm.weight", {64}, tensor::float32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(parameters.count(c.path), 1u);
        EXPECT_EQ(parameters.at(c.path).shape(), c.shape);
        EXPECT_EQ(parameters.at(c.path).dtype(), c.dtype);
    }
    // Two layers of four projections, two norms, three feed-forward layers and two layer norms.
    EXPECT_EQ(parameters.size(), 3u + 1u + 2u * (4 * 3 + 2 + 3 * 3 + 2));
    EXPECT_EQ(model.layers.size(), 2u);
    EXPECT_EQ(model.layers[0]->selfAttn->scale, 0.25f);
    EXPECT_EQ(model.embedTokens->embeddingCount, 151936);
    EXPECT_EQ(tensor::max(tensor::abs(parameters.at("embedTokens.scales"))).item<float>(), 0.0f);
}

TEST(QuantizedTextDecoderTests, EmbeddingLooksUpRowsAndServesAsTheOutputHead) {
    const TextDecoderConfig config = tinyDecoderConfig(1);
    for (const tensor::Dtype scalesType : {tensor::bfloat16, tensor::float32}) {
        SCOPED_TRACE(tensor::name_of(scalesType));
        const auto model = loadedDecoder(config, scalesType);
        const auto& w = tinyDecoderCheckpoint(config, scalesType);
        PreQuantizedEmbedding& table = *model->embedTokens;

        const array ids = array::from_vector(
            std::vector<std::int32_t>{0, 5, 151935, 7, 7, 100, 2, 3, 4, 5, 6, 9, 8, 1}, {2, 7});
        const array rows = table(ids);
        EXPECT_EQ(rows.shape(), (Shape{2, 7, 64}));
        EXPECT_EQ(rows.dtype(), scalesType);
        const array flat = table(tensor::reshape(ids, {14}));
        EXPECT_EQ(flat.shape(), (Shape{14, 64}));
        const array expectedRows = tensor::dequantize(
            tensor::take(w.at("model.embed_tokens.weight"), tensor::reshape(ids, {14}), 0),
            tensor::take(w.at("model.embed_tokens.scales"), tensor::reshape(ids, {14}), 0),
            tensor::take(w.at("model.embed_tokens.biases"), tensor::reshape(ids, {14}), 0), 64, 8);
        EXPECT_TRUE(closeTo(flat, expectedRows, 0.0f));

        // The head scores a state against every row of the packed table; checked on a spread of
        // rows.
        const array state = tensor::reshape(tensor::slice(flat, 0, 2, 3), {1, 1, 64});
        const array logits = table.asLinear(state);
        EXPECT_EQ(logits.shape(), (Shape{1, 1, 151936}));
        const array sample = tensor::arange(0, 151936, 997);
        const array rowsOfSample =
            tensor::dequantize(tensor::take(w.at("model.embed_tokens.weight"), sample, 0),
                               tensor::take(w.at("model.embed_tokens.scales"), sample, 0),
                               tensor::take(w.at("model.embed_tokens.biases"), sample, 0), 64, 8);
        const array expected =
            tensor::matmul(tensor::astype(tensor::reshape(state, {1, 64}), tensor::float32),
                           tensor::transpose(tensor::astype(rowsOfSample, tensor::float32)));
        EXPECT_TRUE(closeTo(tensor::reshape(tensor::take(logits, sample, 2), {1, -1}), expected,
                            scalesType == tensor::float32 ? 1e-4f : 2e-2f));
    }
}

TEST(QuantizedTextDecoderTests, ForwardPassMatchesTheDecoderWrittenOut) {
    const TextDecoderConfig config = tinyDecoderConfig(2);
    const auto model = loadedDecoder(config, tensor::float32);
    const Matrix expected =
        referenceForward(tinyDecoderCheckpoint(config, tensor::float32), config, promptIds);
    std::vector<float> flat;
    for (const auto& row : expected)
        flat.insert(flat.end(), row.begin(), row.end());

    auto [hidden, cache] = (*model)(idsArray(promptIds));
    EXPECT_TRUE(closeTo(hidden, array(flat, {1, 6, 64}), 1e-3f));
    ASSERT_EQ(cache.size(), 2u);
    for (const auto& [keys, values] : cache) {
        EXPECT_EQ(keys.shape(), (Shape{1, 2, 6, 16}));
        EXPECT_EQ(values.shape(), (Shape{1, 2, 6, 16}));
    }
}

TEST(QuantizedTextDecoderTests, PromptPassAndCachedStepsEqualOneFullPass) {
    const TextDecoderConfig config = tinyDecoderConfig(2);
    const std::vector<int> sequence{151644, 872, 198, 151669, 1350, 11, 1879, 13, 151645};
    struct SplitCase {
        tensor::Dtype scalesType;
        std::vector<std::size_t> chunks; // prompt length, then further call lengths
        float tolerance;
    };
    const SplitCase cases[] = {
        {tensor::float32, {5, 1, 1, 1, 1}, 1e-4f},
        {tensor::float32, {6, 3}, 1e-4f},
        {tensor::float32, {1, 1, 1, 1, 1, 1, 1, 1, 1}, 1e-4f},
        {tensor::bfloat16, {5, 1, 1, 1, 1}, 5e-2f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << tensor::name_of(c.scalesType) << " chunks " << c.chunks.size());
        const auto model = loadedDecoder(config, c.scalesType);
        const array full = (*model)(idsArray(sequence)).first;

        std::optional<KVCache> cache;
        std::vector<array> pieces;
        std::size_t start = 0;
        for (const std::size_t length : c.chunks) {
            const std::vector<int> ids(sequence.begin() + start, sequence.begin() + start + length);
            auto [hidden, next] = (*model)(idsArray(ids), std::nullopt, std::nullopt, cache);
            start += length;
            for (const auto& [keys, values] : next) {
                ASSERT_EQ(keys.shape(2), static_cast<std::int64_t>(start));
                ASSERT_EQ(values.shape(2), static_cast<std::int64_t>(start));
            }
            pieces.push_back(hidden);
            cache = std::move(next);
        }
        EXPECT_TRUE(closeTo(tensor::concatenate(pieces, 1), full, c.tolerance));
        // The next-token choice agrees as well.
        const array lastFull = tensor::slice(full, 1, 8, 9);
        EXPECT_EQ(tensor::argmax(model->embedTokens->asLinear(lastFull), -1).item<std::uint32_t>(),
                  tensor::argmax(model->embedTokens->asLinear(
                                     tensor::slice(pieces.back(), 1, -1, pieces.back().shape(1))),
                                 -1)
                      .item<std::uint32_t>());
    }
}

// The decode step computes query, key and value (and gate and up) as one product over their
// joined rows; every logit must be exactly what the projections computed apart give.
TEST(QuantizedTextDecoderTests, JoinedProjectionsGiveTheSameLogitsAsSeparateOnes) {
    const auto copied = [](const array& a) {
        array out = array::empty(a.shape(), a.dtype());
        std::memcpy(out.data<std::byte>(), a.data<std::byte>(), a.nbytes());
        return out;
    };
    const std::vector<int> sequence{5, 17, 300, 2, 41, 9, 77};
    struct Case {
        std::int64_t bits, groupSize, hidden;
        tensor::Dtype scalesType;
    };
    const Case cases[] = {
        {4, 32, 256, tensor::bfloat16},  {4, 64, 256, tensor::float32},
        {4, 128, 256, tensor::bfloat16}, {8, 32, 256, tensor::bfloat16},
        {8, 64, 256, tensor::float16},   {8, 128, 128, tensor::bfloat16},
        {8, 64, 64, tensor::bfloat16},   {4, 64, 64, tensor::float32},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << c.bits << " bits, groups of " << c.groupSize << ", " << c.hidden
                     << " wide, " << tensor::name_of(c.scalesType));
        TextDecoderConfig config = tinyDecoderConfig(2);
        config.bits = c.bits;
        config.groupSize = c.groupSize;
        config.hiddenSize = c.hidden;
        config.intermediateSize = 2 * c.hidden;
        config.headDim = c.hidden / config.numHeads;
        config.vocabSize = 512;
        const auto joined = loadedDecoder(config, c.scalesType);
        ASSERT_TRUE(joined->projectionsJoined());
        // Weights given after the join are used on their own.
        const auto apart = loadedDecoder(config, c.scalesType);
        for (const auto& [path, value] : apart->parameters()) {
            if (path.find("Proj.") != std::string::npos)
                apart->update({{path, copied(value)}});
        }
        ASSERT_FALSE(apart->projectionsJoined());

        std::optional<KVCache> joinedCache, apartCache;
        const std::vector<int> prompt(sequence.begin(), sequence.begin() + 3);
        for (std::size_t step = 3; step <= sequence.size(); ++step) {
            const std::vector<int> ids = step == 3 ? prompt : std::vector<int>{sequence[step - 1]};
            auto [joinedHidden, joinedNext] =
                (*joined)(idsArray(ids), std::nullopt, std::nullopt, joinedCache);
            auto [apartHidden, apartNext] =
                (*apart)(idsArray(ids), std::nullopt, std::nullopt, apartCache);
            EXPECT_TRUE(closeTo(joined->embedTokens->asLinear(joinedHidden),
                                apart->embedTokens->asLinear(apartHidden), 0.0f))
                << "after " << step << " tokens";
            joinedCache = std::move(joinedNext);
            apartCache = std::move(apartNext);
        }
    }
}

TEST(QuantizedTextDecoderTests, CausalMaskSeesEveryEarlierPositionAndNothingAfter) {
    struct MaskCase {
        std::int64_t offset, length;
    };
    for (const MaskCase c : {MaskCase{0, 5}, MaskCase{6, 3}, MaskCase{0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.offset << "+" << c.length);
        const array mask = QuantizedTextModel::causalMask(c.offset, c.length, tensor::float32);
        const std::int64_t total = c.offset + c.length;
        ASSERT_EQ(mask.shape(), (Shape{1, 1, c.length, total}));
        const auto values = mask.to_vector<float>();
        for (std::int64_t i = 0; i < c.length; ++i) {
            for (std::int64_t j = 0; j < total; ++j) {
                EXPECT_EQ(values[i * total + j], j <= c.offset + i ? 0.0f : -1e9f) << i << "," << j;
            }
        }
    }
    EXPECT_EQ(QuantizedTextModel::causalMask(0, 3, tensor::bfloat16).dtype(), tensor::bfloat16);
}

TEST(QuantizedTextDecoderTests, InputsAndMasksTheCallerGives) {
    const TextDecoderConfig config = tinyDecoderConfig(1);
    const auto model = loadedDecoder(config, tensor::float32);
    const array ids = idsArray({151644, 872, 198});
    const array embeds = (*model->embedTokens)(ids);
    const array causal = (*model)(ids).first;

    // Embeddings win over ids, and the built mask follows the embeddings' element type.
    EXPECT_TRUE(closeTo((*model)(idsArray({1, 2, 3}), embeds).first, causal, 0.0f));
    EXPECT_TRUE(closeTo((*model)(std::nullopt, embeds).first, causal, 0.0f));
    // A given mask is used as it stands: the built causal mask gives the same result, a mask
    // of zeros lets the first position see the later ones.
    EXPECT_TRUE(closeTo(
        (*model)(ids, std::nullopt, QuantizedTextModel::causalMask(0, 3, tensor::float32)).first,
        causal, 0.0f));
    const array open = (*model)(ids, std::nullopt, tensor::zeros({1, 1, 3, 3})).first;
    EXPECT_FALSE(closeTo(tensor::slice(open, 1, 0, 1), tensor::slice(causal, 1, 0, 1), 1e-3f));
    EXPECT_TRUE(closeTo(tensor::slice(open, 1, 2, 3), tensor::slice(causal, 1, 2, 3), 1e-5f));
    // A single step with a given mask uses it too: blocking all but the newest key changes it.
    auto [prompt, cache] = (*model)(ids);
    std::vector<float> onlyLast{-1e9f, -1e9f, -1e9f, 0.0f};
    const array step = (*model)(idsArray({11}), std::nullopt, std::nullopt, cache).first;
    const array masked =
        (*model)(idsArray({11}), std::nullopt, array(onlyLast, {1, 1, 1, 4}), cache).first;
    EXPECT_FALSE(closeTo(masked, step, 1e-3f));

    // A cache of another decoder's depth is refused instead of being read past its end.
    KVCache tooDeep = cache;
    tooDeep.push_back(cache.front());
    EXPECT_THROW((*model)(idsArray({11}), std::nullopt, std::nullopt, tooDeep),
                 tensor::TensorError);

    try {
        (void)(*model)(std::nullopt);
        ADD_FAILURE() << "a call without inputs succeeded";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Either inputIds or inputsEmbeds must be provided");
    }
}

} // namespace
} // namespace vell

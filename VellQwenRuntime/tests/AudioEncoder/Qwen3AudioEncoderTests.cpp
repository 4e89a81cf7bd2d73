#include "VellQwenRuntime/AudioEncoder/AudioEncoderError.hpp"
#include "VellQwenRuntime/AudioEncoder/Qwen3AudioEncoder.hpp"
#include "VellQwenRuntime/AudioPreprocessing/WhisperFeatureExtractor.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellQwenRuntime/testing/TinyEncoder.hpp"

#include "VellCore/testing/TemporaryFolder.hpp"

#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace vell {
namespace {

namespace t = vell::tensor;

using testing::checkpointLayout;
Qwen3AudioEncoderConfig tinyConfig() {
    return testing::tinyEncoderConfig();
}

std::vector<float> randomValues(std::size_t count, std::uint32_t seed, float spread) {
    std::mt19937 generator(seed);
    std::uniform_real_distribution<float> distribution(-spread, spread);
    std::vector<float> values(count);
    for (float& value : values)
        value = distribution(generator);
    return values;
}

t::array randomArray(const t::Shape& shape, std::uint32_t seed, float spread = 1.0f) {
    return t::array(randomValues(static_cast<std::size_t>(t::shape_size(shape)), seed, spread),
                    shape);
}

// Random weights for every parameter, written under "audio_tower." to a model folder and put
// into the encoder by the model's weight loader. Layer-norm scales sit near 1 so activations
// keep their size.
class TinyEncoder : public ::testing::Test {
protected:
    void SetUp() override {
        std::unordered_map<std::string, t::array> checkpoint;
        std::uint32_t seed = 100;
        for (const auto& [name, shape] : checkpointLayout(config_)) {
            const bool normScale =
                name.find("norm.weight") != std::string::npos || name == "ln_post.weight";
            const t::array values = randomArray(shape, ++seed, 0.5f);
            weights_.emplace(name, normScale ? t::add(values, 1.0f) : values);
            checkpoint.emplace("audio_tower." + name, weights_.at(name));
        }
        t::save_safetensors((folder_ / "model.safetensors").string(), checkpoint);
        WeightLoader::loadWeights(encoder_, folder_.path());
    }

    std::vector<float> weight(const std::string& name) const {
        return weights_.at(name).to_vector<float>();
    }

    Qwen3AudioEncoderConfig config_ = tinyConfig();
    Qwen3AudioEncoder encoder_{config_};
    std::unordered_map<std::string, t::array> weights_;
    testing::TemporaryFolder folder_;
};

// ---- a direct computation of the tower in double precision, loop by loop ------------------

using Matrix = std::vector<std::vector<double>>; // [rows][columns]

double gelu(double x) {
    return 0.5 * x * (1.0 + std::erf(x / std::sqrt(2.0)));
}

// y = x · Wᵀ + b over rows.
Matrix linear(const Matrix& x, const std::vector<float>& w, const std::vector<float>* b,
              std::size_t out) {
    const std::size_t in = x.front().size();
    Matrix y(x.size(), std::vector<double>(out, 0.0));
    for (std::size_t r = 0; r < x.size(); ++r) {
        for (std::size_t o = 0; o < out; ++o) {
            double sum = b ? (*b)[o] : 0.0;
            for (std::size_t i = 0; i < in; ++i)
                sum += w[o * in + i] * x[r][i];
            y[r][o] = sum;
        }
    }
    return y;
}

Matrix layerNorm(const Matrix& x, const std::vector<float>& scale, const std::vector<float>& bias) {
    Matrix y = x;
    for (auto& row : y) {
        double mean = 0, var = 0;
        for (double v : row)
            mean += v;
        mean /= static_cast<double>(row.size());
        for (double v : row)
            var += (v - mean) * (v - mean);
        var /= static_cast<double>(row.size());
        for (std::size_t i = 0; i < row.size(); ++i)
            row[i] = (row[i] - mean) / std::sqrt(var + 1e-5) * scale[i] + bias[i];
    }
    return y;
}

// Channels-last feature map [height][width][channels] of one chunk.
using Map = std::vector<std::vector<std::vector<double>>>;

Map conv(const Map& in, const std::vector<float>& w, const std::vector<float>& b) {
    const auto h = static_cast<std::int64_t>(in.size()),
               wd = static_cast<std::int64_t>(in[0].size());
    const auto cin = static_cast<std::int64_t>(in[0][0].size()),
               cout = static_cast<std::int64_t>(b.size());
    const std::int64_t oh = (h + 1) / 2, ow = (wd + 1) / 2;
    Map out(static_cast<std::size_t>(oh),
            std::vector<std::vector<double>>(static_cast<std::size_t>(ow),
                                             std::vector<double>(static_cast<std::size_t>(cout))));
    for (std::int64_t i = 0; i < oh; ++i) {
        for (std::int64_t j = 0; j < ow; ++j) {
            for (std::int64_t o = 0; o < cout; ++o) {
                double sum = b[static_cast<std::size_t>(o)];
                for (std::int64_t ki = 0; ki < 3; ++ki) {
                    for (std::int64_t kj = 0; kj < 3; ++kj) {
                        const std::int64_t y = 2 * i + ki - 1, x = 2 * j + kj - 1;
                        if (y < 0 || y >= h || x < 0 || x >= wd)
                            continue;
                        for (std::int64_t c = 0; c < cin; ++c) {
                            sum += w[static_cast<std::size_t>(((o * 3 + ki) * 3 + kj) * cin + c)] *
                                   in[static_cast<std::size_t>(y)][static_cast<std::size_t>(x)]
                                     [static_cast<std::size_t>(c)];
                        }
                    }
                }
                out[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)]
                   [static_cast<std::size_t>(o)] = gelu(sum);
            }
        }
    }
    return out;
}

Matrix referenceForward(const std::vector<float>& mel, std::int64_t frames,
                        const std::vector<std::int64_t>& windows,
                        const std::function<std::vector<float>(const std::string&)>& weight) {
    const Qwen3AudioEncoderConfig c = tinyConfig();
    const auto d = static_cast<std::size_t>(c.dModel);
    Matrix sequence;
    for (std::int64_t start = 0; start < frames; start += 100) {
        const std::int64_t length = std::min<std::int64_t>(100, frames - start);
        const std::int64_t width =
            std::min<std::int64_t>(100, frames); // zero-filled to the widest chunk
        Map map(128, std::vector<std::vector<double>>(static_cast<std::size_t>(width),
                                                      std::vector<double>(1, 0.0)));
        for (std::int64_t m = 0; m < 128; ++m) {
            for (std::int64_t f = 0; f < length; ++f) {
                map[static_cast<std::size_t>(m)][static_cast<std::size_t>(f)][0] =
                    mel[static_cast<std::size_t>(m * frames + start + f)];
            }
        }
        map = conv(conv(conv(map, weight("conv2d1.weight"), weight("conv2d1.bias")),
                        weight("conv2d2.weight"), weight("conv2d2.bias")),
                   weight("conv2d3.weight"), weight("conv2d3.bias"));
        const std::size_t rows = map.size(), positions = map[0].size(), channels = map[0][0].size();
        Matrix flat(positions, std::vector<double>(rows * channels));
        for (std::size_t p = 0; p < positions; ++p) {
            for (std::size_t ch = 0; ch < channels; ++ch) {
                for (std::size_t r = 0; r < rows; ++r)
                    flat[p][ch * rows + r] = map[r][p][ch];
            }
        }
        Matrix projected = linear(flat, weight("conv_out.weight"), nullptr, d);
        const std::size_t half = d / 2;
        for (std::size_t p = 0; p < positions; ++p) {
            for (std::size_t j = 0; j < half; ++j) {
                const double angle =
                    static_cast<double>(p) *
                    std::pow(10000.0, -static_cast<double>(j) / static_cast<double>(half - 1));
                projected[p][j] += std::sin(angle);
                projected[p][half + j] += std::cos(angle);
            }
        }
        const auto valid = static_cast<std::size_t>((length + 7) / 8);
        sequence.insert(sequence.end(), projected.begin(),
                        projected.begin() + static_cast<std::ptrdiff_t>(valid));
    }

    const std::size_t heads = static_cast<std::size_t>(c.encoderAttentionHeads),
                      headDim = d / heads;
    const std::size_t length = sequence.size();
    std::vector<std::size_t> windowOf(length);
    for (std::size_t w = 0; w + 1 < windows.size(); ++w) {
        for (auto p = static_cast<std::size_t>(windows[w]);
             p < static_cast<std::size_t>(windows[w + 1]); ++p)
            windowOf[p] = w;
    }
    Matrix x = sequence;
    for (std::int64_t layer = 0; layer < c.encoderLayers; ++layer) {
        const std::string p = "layers." + std::to_string(layer) + ".";
        const auto b = [&](const std::string& name) { return weight(p + name); };
        const Matrix normed =
            layerNorm(x, b("self_attn_layer_norm.weight"), b("self_attn_layer_norm.bias"));
        const std::vector<float> qb = b("self_attn.q_proj.bias"), kb = b("self_attn.k_proj.bias"),
                                 vb = b("self_attn.v_proj.bias"), ob = b("self_attn.out_proj.bias");
        const Matrix q = linear(normed, b("self_attn.q_proj.weight"), &qb, d);
        const Matrix k = linear(normed, b("self_attn.k_proj.weight"), &kb, d);
        const Matrix v = linear(normed, b("self_attn.v_proj.weight"), &vb, d);
        Matrix attended(length, std::vector<double>(d, 0.0));
        for (std::size_t h = 0; h < heads; ++h) {
            for (std::size_t i = 0; i < length; ++i) {
                std::vector<double> scores(length, -1e300);
                double top = -1e300;
                for (std::size_t j = 0; j < length; ++j) {
                    if (windowOf[i] != windowOf[j])
                        continue;
                    double dot = 0;
                    for (std::size_t e = 0; e < headDim; ++e)
                        dot += q[i][h * headDim + e] * k[j][h * headDim + e];
                    scores[j] = dot / std::sqrt(static_cast<double>(headDim));
                    top = std::max(top, scores[j]);
                }
                double total = 0;
                for (double& s : scores)
                    total += (s = s <= -1e299 ? 0.0 : std::exp(s - top));
                for (std::size_t j = 0; j < length; ++j) {
                    for (std::size_t e = 0; e < headDim; ++e)
                        attended[i][h * headDim + e] += scores[j] / total * v[j][h * headDim + e];
                }
            }
        }
        const Matrix out = linear(attended, b("self_attn.out_proj.weight"), &ob, d);
        for (std::size_t i = 0; i < length; ++i) {
            for (std::size_t e = 0; e < d; ++e)
                x[i][e] += out[i][e];
        }
        const std::vector<float> b1 = b("fc1.bias"), b2 = b("fc2.bias");
        Matrix inner =
            linear(layerNorm(x, b("final_layer_norm.weight"), b("final_layer_norm.bias")),
                   b("fc1.weight"), &b1, static_cast<std::size_t>(c.encoderFFNDim));
        for (auto& row : inner) {
            for (double& value : row)
                value = gelu(value);
        }
        const Matrix back = linear(inner, b("fc2.weight"), &b2, d);
        for (std::size_t i = 0; i < length; ++i) {
            for (std::size_t e = 0; e < d; ++e)
                x[i][e] += back[i][e];
        }
    }
    const std::vector<float> p1 = weight("proj1.bias"), p2 = weight("proj2.bias");
    Matrix y = linear(layerNorm(x, weight("ln_post.weight"), weight("ln_post.bias")),
                      weight("proj1.weight"), &p1, d);
    for (auto& row : y) {
        for (double& value : row)
            value = gelu(value);
    }
    return linear(y, weight("proj2.weight"), &p2, static_cast<std::size_t>(c.outputDim));
}

t::array melOf(const std::vector<float>& values, std::int64_t frames) {
    return t::array(values, {1, 128, frames});
}

// ---- tests --------------------------------------------------------------------------------

TEST(Qwen3AudioEncoderConfigTest, PresetsDifferOnlyInWidthDepthAndOutput) {
    struct Case {
        Qwen3AudioEncoderConfig config;
        std::int64_t dModel, heads, ffn, layers, outputDim;
    };
    for (const Case& c :
         {Case{Qwen3AudioEncoderConfig::small(), 896, 14, 3584, 18, 1024},
          Case{Qwen3AudioEncoderConfig::large(), 1024, 16, 4096, 24, 2048},
          Case{Qwen3AudioEncoderConfig::forcedAligner(), 1024, 16, 4096, 24, 1024},
          Case{Qwen3AudioEncoderConfig::defaultConfig(), 896, 14, 3584, 18, 1024}}) {
        EXPECT_EQ(c.config.dModel, c.dModel);
        EXPECT_EQ(c.config.encoderAttentionHeads, c.heads);
        EXPECT_EQ(c.config.encoderFFNDim, c.ffn);
        EXPECT_EQ(c.config.encoderLayers, c.layers);
        EXPECT_EQ(c.config.outputDim, c.outputDim);
        EXPECT_EQ(c.config.numMelBins, 128);
        EXPECT_EQ(c.config.maxSourcePositions, 1500);
        EXPECT_EQ(c.config.downsampleHiddenSize, 480);
        EXPECT_EQ(c.config.convChunksize, 500);
        EXPECT_EQ(c.config.nWindow, 50);
        EXPECT_EQ(c.config.nWindowInfer, 800);
        EXPECT_EQ(c.config.dropout, 0.0f);
        EXPECT_EQ(c.config.attentionDropout, 0.0f);
        EXPECT_EQ(c.config.activationDropout, 0.0f);
        EXPECT_EQ(c.config.layerNormEps, 1e-5f);
        EXPECT_EQ(c.config.convOutInputDim, 7680);
    }
    EXPECT_EQ(Qwen3AudioEncoderConfig::defaultConfig(), Qwen3AudioEncoderConfig::small());
    EXPECT_NE(Qwen3AudioEncoderConfig::large(), Qwen3AudioEncoderConfig::forcedAligner());
}

TEST(Qwen3AudioEncoderTest, PresetTowerHasTheCheckpointsParameterNamesAndShapes) {
    // One layer is enough to see every name; the full depth only repeats it.
    Qwen3AudioEncoderConfig config = Qwen3AudioEncoderConfig::small();
    config.encoderLayers = 1;
    const Qwen3AudioEncoder encoder(config);
    const std::map<std::string, t::array> parameters = encoder.parameters();
    const auto layout = checkpointLayout(config);
    EXPECT_EQ(parameters.size(), layout.size());
    for (const auto& [name, shape] : layout) {
        const auto found = parameters.find(name);
        ASSERT_NE(found, parameters.end()) << name;
        EXPECT_EQ(found->second.shape(), shape) << name;
    }
    EXPECT_EQ(parameters.count("conv_out.bias"), 0u);
    EXPECT_EQ(encoder.layers().front()->selfAttn()->headDim(), 64);
    EXPECT_EQ(encoder.layers().front()->selfAttn()->scale(), 0.125f);
}

TEST(Qwen3AudioEncoderTest, OutputLengthsAndAttentionWindowsFollowTheChunks) {
    struct Case {
        std::int64_t frames;
        std::int64_t length;
        std::vector<std::int64_t> windows;
    };
    const Qwen3AudioEncoder encoder(tinyConfig());
    for (const Case& c :
         {Case{1, 1, {0, 1}}, Case{8, 1, {0, 1}}, Case{9, 2, {0, 2}}, Case{50, 7, {0, 7}},
          Case{100, 13, {0, 13}}, Case{101, 14, {0, 14}}, Case{150, 20, {0, 20}},
          Case{250, 33, {0, 33}}, Case{800, 104, {0, 104}}, Case{801, 105, {0, 104, 105}},
          Case{1'000, 130, {0, 104, 130}}, Case{1'600, 208, {0, 104, 208}},
          Case{3'000, 390, {0, 104, 208, 312, 390}}, Case{120'000, 15'600, {}}}) {
        EXPECT_EQ(encoder.getOutputLength(c.frames), c.length) << c.frames;
        const std::vector<std::int64_t> windows = encoder.attentionWindows(c.frames);
        if (!c.windows.empty()) {
            EXPECT_EQ(windows, c.windows) << c.frames;
        }
        EXPECT_EQ(windows.front(), 0);
        EXPECT_EQ(windows.back(), c.length) << c.frames;
        for (std::size_t i = 1; i < windows.size(); ++i)
            EXPECT_LE(windows[i] - windows[i - 1], 104) << c.frames;
    }
}

TEST(Qwen3AudioEncoderTest, BlockMaskSeparatesWindows) {
    const t::array mask = Qwen3AudioEncoder::createBlockAttentionMask(5, {0, 2, 2, 5});
    ASSERT_EQ(mask.shape(), (t::Shape{1, 1, 5, 5}));
    const std::vector<float> v = mask.to_vector<float>();
    for (std::int64_t a = 0; a < 5; ++a) {
        for (std::int64_t b = 0; b < 5; ++b) {
            const bool together = (a < 2) == (b < 2); // the empty middle window is skipped
            EXPECT_EQ(v[static_cast<std::size_t>(a * 5 + b)], together ? 0.0f : -1e9f)
                << a << "," << b;
        }
    }
    for (const std::vector<std::int64_t>& bad :
         {std::vector<std::int64_t>{0, 3, 2, 5}, {0, 6}, {-1, 5}}) {
        EXPECT_THROW((void)Qwen3AudioEncoder::createBlockAttentionMask(5, bad), AudioEncoderError);
    }
}

TEST(Qwen3AudioEncoderTest, PositionTablesRestartAtSinesThenCosines) {
    const t::array table = createSinusoidalPositionEmbeddings(13, 896);
    ASSERT_EQ(table.shape(), (t::Shape{1, 13, 896}));
    const std::vector<float> v = table.to_vector<float>();
    const auto at = [&](std::size_t position, std::size_t index) {
        return v[position * 896 + index];
    };
    for (std::size_t i = 0; i < 448; ++i) {
        ASSERT_EQ(at(0, i), 0.0f) << i;
        ASSERT_EQ(at(0, 448 + i), 1.0f) << i;
    }
    EXPECT_NEAR(at(1, 0), 0.841471f, 1e-6f);
    EXPECT_NEAR(at(1, 448), 0.540302f, 1e-6f);
    EXPECT_NEAR(at(1, 1), std::sin(0.979606f), 1e-6f);     // second-fastest frequency
    EXPECT_NEAR(at(12, 447), std::sin(12 * 1e-4f), 1e-7f); // slowest frequency, 10⁻⁴ per position
    EXPECT_NEAR(at(12, 895), std::cos(12 * 1e-4f), 1e-7f);
}

TEST_F(TinyEncoder, MatchesADirectComputationOfTheTower) {
    struct Case {
        std::int64_t frames;
        std::vector<std::int64_t> windows;
    };
    for (const Case& c :
         {Case{5, {0, 1}}, Case{100, {0, 13}}, Case{150, {0, 20}}, Case{1'000, {0, 104, 130}}}) {
        const std::vector<float> mel =
            randomValues(static_cast<std::size_t>(128 * c.frames), 7, 1.0f);
        const t::array output = encoder_(melOf(mel, c.frames));
        const Matrix expected = referenceForward(
            mel, c.frames, c.windows, [this](const std::string& name) { return weight(name); });
        ASSERT_EQ(output.shape(),
                  (t::Shape{static_cast<std::int64_t>(expected.size()), config_.outputDim}))
            << c.frames;
        const std::vector<float> values = output.to_vector<float>();
        for (std::size_t r = 0; r < expected.size(); ++r) {
            for (std::size_t e = 0; e < expected[r].size(); ++e) {
                ASSERT_NEAR(values[r * expected[r].size() + e], expected[r][e],
                            2e-4 * std::max(1.0, std::fabs(expected[r][e])))
                    << c.frames << " row " << r << " column " << e;
            }
        }
    }
}

TEST_F(TinyEncoder, OutputHasOneRowPerEmbeddingForEveryLength) {
    for (const std::int64_t frames : {1, 8, 9, 50, 100, 150, 250, 1'000, 3'000}) {
        const t::array output =
            encoder_(t::reshape(randomArray({128, frames}, 3), {1, 128, frames}));
        EXPECT_EQ(output.shape(), (t::Shape{encoder_.getOutputLength(frames), config_.outputDim}))
            << frames;
        EXPECT_EQ(t::sum(t::logical_not(t::equal(output, output))).item<std::int64_t>(), 0)
            << "NaN at " << frames;
    }
}

// Convolutions stay within chunks and attention within windows of 8 chunks, so audio beyond a
// window boundary never reaches the embeddings before it.
TEST_F(TinyEncoder, LaterWindowsDoNotChangeEarlierEmbeddings) {
    struct Case {
        std::int64_t frames;
        std::int64_t changedFrom; // first mel frame that differs
        std::int64_t unchangedRows;
    };
    for (const Case& c : {Case{1'000, 800, 104}, Case{3'000, 800, 104}, Case{3'000, 1'600, 208},
                          Case{3'000, 2'999, 312}}) {
        std::vector<float> first = randomValues(static_cast<std::size_t>(128 * c.frames), 11, 1.0f);
        std::vector<float> second = first;
        const std::vector<float> other = randomValues(second.size(), 12, 1.0f);
        for (std::int64_t m = 0; m < 128; ++m) {
            for (std::int64_t f = c.changedFrom; f < c.frames; ++f) {
                const auto i = static_cast<std::size_t>(m * c.frames + f);
                second[i] = other[i];
            }
        }
        const std::vector<float> a = encoder_(melOf(first, c.frames)).to_vector<float>();
        const std::vector<float> b = encoder_(melOf(second, c.frames)).to_vector<float>();
        const auto width = static_cast<std::size_t>(config_.outputDim);
        const auto kept = static_cast<std::size_t>(c.unchangedRows) * width;
        for (std::size_t i = 0; i < kept; ++i)
            ASSERT_NEAR(a[i], b[i], 1e-5f) << c.frames << " element " << i;
        // The rows of the changed window do move.
        EXPECT_FALSE(std::equal(a.begin() + static_cast<std::ptrdiff_t>(kept), a.end(),
                                b.begin() + static_cast<std::ptrdiff_t>(kept)))
            << c.frames;
    }
}

// Every chunk is positioned from 0 on its own: chunks with the same content in one window give
// the same embeddings.
TEST_F(TinyEncoder, RepeatedChunksGiveRepeatedEmbeddings) {
    constexpr std::int64_t frames = 300;
    const std::vector<float> chunk = randomValues(128 * 100, 21, 1.0f);
    std::vector<float> mel(128 * frames);
    for (std::int64_t m = 0; m < 128; ++m) {
        for (std::int64_t f = 0; f < frames; ++f) {
            mel[static_cast<std::size_t>(m * frames + f)] =
                chunk[static_cast<std::size_t>(m * 100 + f % 100)];
        }
    }
    const std::vector<float> out = encoder_(melOf(mel, frames)).to_vector<float>();
    const auto perChunk = static_cast<std::size_t>(13 * config_.outputDim);
    ASSERT_EQ(out.size(), 3 * perChunk);
    for (std::size_t i = 0; i < perChunk; ++i) {
        ASSERT_NEAR(out[i], out[perChunk + i], 1e-5f) << i;
        ASSERT_NEAR(out[i], out[2 * perChunk + i], 1e-5f) << i;
    }
}

// The encoder attends window by window; the block mask over the whole sequence is what that
// must equal, through every layer, for full windows, a ragged last one, an empty one and a
// batch of two.
TEST_F(TinyEncoder, WindowedAttentionEqualsTheBlockMaskedFullAttention) {
    struct Case {
        std::int64_t batch;
        std::vector<std::int64_t> windows;
    };
    for (const Case& c : {Case{1, {0, 104, 208, 312, 350}}, Case{1, {0, 9}},
                          Case{2, {0, 5, 5, 12, 19, 26, 27}}, Case{1, {0, 3, 10, 17, 20}}}) {
        const std::int64_t length = c.windows.back();
        const t::array input = randomArray({c.batch, length, config_.dModel}, 31);
        const t::array mask = Qwen3AudioEncoder::createBlockAttentionMask(length, c.windows);
        t::array masked = input;
        t::array windowed = input;
        for (const auto& layer : encoder_.layers()) {
            masked = layer->forward(masked, mask);
            windowed = layer->forward(windowed, c.windows);
        }
        ASSERT_EQ(windowed.shape(), masked.shape()) << length;
        const std::vector<float> expected = masked.to_vector<float>();
        const std::vector<float> actual = windowed.to_vector<float>();
        for (std::size_t i = 0; i < expected.size(); ++i) {
            ASSERT_NEAR(actual[i], expected[i], 1e-5f * std::max(1.0f, std::fabs(expected[i])))
                << length << " element " << i;
        }
    }
    const t::array input = randomArray({1, 10, config_.dModel}, 32);
    for (const std::vector<std::int64_t>& bad : std::vector<std::vector<std::int64_t>>{
             {0, 6, 4, 10}, {1, 10}, {0, 9}, {0, 11}, {10}, {}}) {
        EXPECT_THROW((void)encoder_.layers().front()->forward(input, bad), AudioEncoderError)
            << bad.size();
    }
}

TEST_F(TinyEncoder, InputWithoutFramesOrWithTheWrongLayoutIsRefused) {
    struct Case {
        t::Shape shape;
        AudioEncoderError::Case expected;
    };
    for (const Case& c : {Case{{1, 128, 0}, AudioEncoderError::Case::noFrames},
                          Case{{128, 100}, AudioEncoderError::Case::invalidInput},
                          Case{{0, 128, 100}, AudioEncoderError::Case::invalidInput},
                          Case{{1, 64, 100}, AudioEncoderError::Case::invalidInput}}) {
        try {
            (void)encoder_(t::zeros(c.shape));
            ADD_FAILURE() << t::shape_string(c.shape) << " was encoded";
        } catch (const AudioEncoderError& error) {
            EXPECT_EQ(error.errorCase(), c.expected) << t::shape_string(c.shape);
        }
    }
}

// The road from samples to embeddings: audio shorter than one hop has no feature frame, and
// the encoder reports that as its own error instead of encoding nothing.
TEST_F(TinyEncoder, AudioShorterThanOneHopHasNoFramesToEncode) {
    struct Case {
        std::int64_t samples;
        std::int64_t embeddings; // 0: refused with noFrames
    };
    const WhisperFeatureExtractor extractor;
    for (const Case c :
         {Case{0, 0}, Case{1, 0}, Case{159, 0}, Case{160, 1}, Case{1'600, 2}, Case{16'000, 13}}) {
        const std::vector<float> audio = randomValues(static_cast<std::size_t>(c.samples), 5, 0.1f);
        const t::array mel = t::expand_dims(extractor.extractFeatures(audio), 0);
        EXPECT_EQ(WhisperFeatureExtractor::frameCount(c.samples) == 0, c.embeddings == 0)
            << c.samples;
        if (c.embeddings == 0) {
            try {
                (void)encoder_(mel);
                ADD_FAILURE() << c.samples << " samples were encoded";
            } catch (const AudioEncoderError& error) {
                EXPECT_EQ(error.errorCase(), AudioEncoderError::Case::noFrames) << c.samples;
            }
        } else {
            EXPECT_EQ(encoder_(mel).shape(), (t::Shape{c.embeddings, config_.outputDim}))
                << c.samples;
        }
    }
}

TEST(Qwen3AudioEncoderTest, UnusableConfigurationsAreRefusedAtConstruction) {
    const auto with = [](auto change) {
        Qwen3AudioEncoderConfig config = tinyConfig();
        change(config);
        return config;
    };
    for (const Qwen3AudioEncoderConfig& config :
         {with([](auto& c) { c.nWindow = 0; }), with([](auto& c) { c.encoderAttentionHeads = 0; }),
          with([](auto& c) { c.encoderAttentionHeads = 3; }),
          with([](auto& c) { c.nWindowInfer = 50; }), with([](auto& c) { c.dModel = 7; }),
          with([](auto& c) { c.convOutInputDim = 7680; })}) {
        try {
            const Qwen3AudioEncoder encoder(config);
            ADD_FAILURE() << "built";
        } catch (const AudioEncoderError& error) {
            EXPECT_EQ(error.errorCase(), AudioEncoderError::Case::invalidConfiguration);
        }
    }
}

} // namespace
} // namespace vell

#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Quant/Quantize.hpp"
#include "VellTensor/tests/TestSupport.hpp"

#include <filesystem>
#include <unistd.h>

namespace vell::tensor::nn {
namespace {

using testing::allClose;
using testing::randomArray;

// embed_tokens, layers.{0,1}.{q_proj, input_layernorm}, norm: a decoder in miniature.
std::shared_ptr<Module> makeModel() {
    auto model = std::make_shared<Module>();
    model->register_module("embed_tokens", std::make_shared<Embedding>(10, 64));
    auto layers = std::make_shared<Sequential>();
    for (int i = 0; i < 2; ++i) {
        auto layer = std::make_shared<Module>();
        layer->register_module("q_proj", std::make_shared<Linear>(64, 32, true));
        layer->register_module("input_layernorm", std::make_shared<RMSNorm>(64, 1e-6f));
        layers->append(layer);
    }
    model->register_module("layers", layers);
    model->register_module("norm", std::make_shared<LayerNorm>(64));
    return model;
}

WeightMap fullWeights(std::uint32_t seed) {
    WeightMap weights;
    for (const auto& [key, value] : makeModel()->parameters())
        weights.emplace(key, randomArray(value.shape(), seed++));
    return weights;
}

TEST(Module, ParametersAreAddressedByDottedPaths) {
    const auto model = makeModel();
    std::vector<std::string> keys;
    for (const auto& [key, value] : model->parameters())
        keys.push_back(key);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"embed_tokens.weight", "layers.0.input_layernorm.weight",
                                        "layers.0.q_proj.bias", "layers.0.q_proj.weight",
                                        "layers.1.input_layernorm.weight", "layers.1.q_proj.bias",
                                        "layers.1.q_proj.weight", "norm.bias", "norm.weight"}));
    ASSERT_NE(model->parameter("layers.1.q_proj.weight"), nullptr);
    EXPECT_EQ(model->parameter("layers.1.q_proj.weight")->shape(), (Shape{32, 64}));
    EXPECT_EQ(model->parameter("layers.2.q_proj.weight"), nullptr);
    EXPECT_EQ(model->module("layers.1.q_proj")->kind(), "Linear");
    EXPECT_EQ(model->module("layers.1.nothing"), nullptr);
}

TEST(Module, LoadWeightsReportsMissingUnexpectedAndWrongShapes) {
    WeightMap weights = fullWeights(1);
    {
        const auto model = makeModel();
        EXPECT_TRUE(model->load_weights(weights).ok());
        EXPECT_EQ(model->parameter("norm.bias")->to_vector<float>(),
                  weights.at("norm.bias").to_vector<float>());
    }
    weights.erase("layers.1.q_proj.bias");
    weights.emplace("lm_head.weight", zeros({10, 64}));
    weights["norm.weight"] = zeros({63});
    const WeightReport expected{
        {"layers.1.q_proj.bias"}, {"lm_head.weight"}, {{"norm.weight", {64}, {63}}}};
    const auto strict = makeModel();
    try {
        strict->load_weights(weights, true);
        ADD_FAILURE() << "strict loading accepted bad weights";
    } catch (const WeightLoadError& error) {
        EXPECT_EQ(error.report().missing, expected.missing);
        EXPECT_EQ(error.report().unexpected, expected.unexpected);
        EXPECT_EQ(error.report().mismatched, expected.mismatched);
        EXPECT_NE(std::string(error.what()).find("norm.weight expected [64], got [63]"),
                  std::string::npos);
    }
    // Nothing was applied by the refused load.
    EXPECT_EQ(max(abs(*strict->parameter("layers.0.q_proj.weight"))).item<float>(), 0.0f);
    // Lenient loading applies what fits and reports the rest.
    const auto lenient = makeModel();
    const WeightReport report = lenient->load_weights(weights, false);
    EXPECT_EQ(report.missing, expected.missing);
    EXPECT_EQ(report.unexpected, expected.unexpected);
    EXPECT_EQ(report.mismatched, expected.mismatched);
    EXPECT_EQ(lenient->parameter("layers.0.q_proj.weight")->to_vector<float>(),
              weights.at("layers.0.q_proj.weight").to_vector<float>());
    EXPECT_EQ(lenient->parameter("norm.weight")->shape(), (Shape{64}));
    // A plain update with an unknown key is refused as a whole.
    EXPECT_THROW(lenient->update({{"norm.bias", zeros({64})}, {"norm.gain", zeros({64})}}),
                 TensorError);
    EXPECT_NE(max(abs(*lenient->parameter("norm.bias"))).item<float>(), 0.0f);
}

TEST(Module, CheckpointScalesSwapLayersForTheirQuantisedForms) {
    WeightMap weights = fullWeights(20);
    // Quantise layer 1's projection and the embedding table, as a quantised checkpoint stores them.
    const array dense = weights.at("layers.1.q_proj.weight");
    const array table = weights.at("embed_tokens.weight");
    auto [qw, qs, qb] = quantize(dense, 32, 8);
    auto [ew, es, eb] = quantize(table, 64, 4);
    weights["layers.1.q_proj.weight"] = qw;
    weights.emplace("layers.1.q_proj.scales", qs);
    weights.emplace("layers.1.q_proj.biases", qb);
    weights["embed_tokens.weight"] = ew;
    weights.emplace("embed_tokens.scales", es);
    weights.emplace("embed_tokens.biases", eb);

    const auto model = makeModel();
    EXPECT_EQ(model->quantize_from_weights(weights, 32, 8),
              (std::vector<std::string>{"embed_tokens", "layers.1.q_proj"}));
    EXPECT_EQ(model->module("layers.1.q_proj")->kind(), "QuantizedLinear");
    EXPECT_EQ(model->module("layers.0.q_proj")->kind(), "Linear");
    // The table was swapped with the call's settings (8 bits, groups of 32), so its 4-bit
    // tensors in groups of 64 are reported as wrongly shaped.
    const WeightReport report = model->load_weights(weights, false);
    ASSERT_EQ(report.mismatched.size(), 3u);
    EXPECT_EQ(report.mismatched[0], (ShapeMismatch{"embed_tokens.biases", {10, 2}, {10, 1}}));
    EXPECT_EQ(report.mismatched[2], (ShapeMismatch{"embed_tokens.weight", {10, 16}, {10, 8}}));
    EXPECT_TRUE(report.missing.empty());
    EXPECT_TRUE(report.unexpected.empty());

    const auto matching = makeModel();
    matching->quantize_from_weights({{"layers.1.q_proj.scales", qs}}, 32, 8);
    matching->quantize_from_weights({{"embed_tokens.scales", es}}, 64, 4);
    ASSERT_TRUE(matching->load_weights(weights).ok());
    const array x = randomArray({3, 64}, 30);
    const array deq = dequantize(qw, qs, qb, 32, 8);
    EXPECT_TRUE(allClose((*matching->module("layers.1.q_proj"))(x),
                         add(matmul(x, transpose(deq)), weights.at("layers.1.q_proj.bias")),
                         1e-4f));
    const array ids = array::from_vector<std::int32_t>({9, 0, 4}, {1, 3});
    const array rows = (*matching->module("embed_tokens"))(ids);
    EXPECT_EQ(rows.shape(), (Shape{1, 3, 64}));
    EXPECT_TRUE(allClose(rows, take(dequantize(ew, es, eb, 64, 4), ids, 0)));
    auto* head = dynamic_cast<QuantizedEmbedding*>(matching->module("embed_tokens").get());
    ASSERT_NE(head, nullptr);
    EXPECT_TRUE(
        allClose(head->as_linear(x), matmul(x, transpose(dequantize(ew, es, eb, 64, 4))), 1e-4f));
}

TEST(Module, WeightsSurviveASafetensorsRoundTrip) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("vell-module-" + std::to_string(::getpid()) + ".safetensors");
    const WeightMap weights = fullWeights(40);
    save_safetensors(path.string(), weights);
    const auto model = makeModel();
    EXPECT_TRUE(model->load_weights(load_safetensors(path.string()).first).ok());
    std::filesystem::remove(path);
    const array x = randomArray({2, 64}, 41);
    const array expected =
        add(matmul(fast::layer_norm(x, weights.at("norm.weight"), weights.at("norm.bias"), 1e-5f),
                   transpose(weights.at("layers.0.q_proj.weight"))),
            weights.at("layers.0.q_proj.bias"));
    EXPECT_TRUE(allClose((*model->module("layers.0.q_proj"))((*model->module("norm"))(x)), expected,
                         1e-5f));
}

} // namespace
} // namespace vell::tensor::nn

#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"

#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"
#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace vell {
namespace {

using tensor::array;
using tensor::Shape;
using testing::randomTensor;
namespace cwl = CommonWeightLoader;
namespace nn = tensor::nn;

bool same(const array& a, const array& b) {
    return a.shape() == b.shape() && a.dtype() == b.dtype() &&
           a.to_vector<float>() == b.to_vector<float>();
}

TEST(CommonWeightLoaderTests, LoadingAFolderMergesItsSafetensorsFiles) {
    testing::TemporaryFolder folder;
    const array encoderWeight = randomTensor({2, 3}, 1);
    const array decoderWeight = randomTensor({4}, 2);
    const array later = randomTensor({4}, 3);
    tensor::save_safetensors(
        (folder.path() / "a.safetensors").string(),
        {{"audio_tower.conv_out.weight", encoderWeight}, {"model.norm.weight", decoderWeight}});
    tensor::save_safetensors((folder.path() / "b.safetensors").string(),
                             {{"model.layers.0.x", later}});
    // Not weights: another extension in upper case, and no extension.
    tensor::save_safetensors((folder.path() / "c.SAFETENSORS").string(), {{"ignored", later}});
    std::ofstream(folder.path() / "notes") << "x";

    struct PrefixCase {
        std::optional<std::string> prefix;
        bool strip;
        std::vector<std::string> keys;
    };
    const PrefixCase cases[] = {
        {std::nullopt,
         false,
         {"audio_tower.conv_out.weight", "model.layers.0.x", "model.norm.weight"}},
        {"audio_tower.", true, {"conv_out.weight"}},
        {"audio_tower.", false, {"audio_tower.conv_out.weight"}},
        {"model.", true, {"layers.0.x", "norm.weight"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.prefix.value_or("no prefix"));
        const auto loaded = cwl::loadAllSafetensors(folder.path(), c.prefix, c.strip);
        std::vector<std::string> keys;
        for (const auto& [key, value] : loaded)
            keys.push_back(key);
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, c.keys);
    }
    EXPECT_TRUE(
        same(cwl::loadAllSafetensors(folder.path(), "audio_tower.", true).at("conv_out.weight"),
             encoderWeight));
}

TEST(CommonWeightLoaderTests, FolderFailures) {
    testing::TemporaryFolder folder;
    tensor::save_safetensors((folder.path() / "weights.SAFETENSORS").string(),
                             {{"a", randomTensor({2}, 1)}});
    try {
        cwl::loadAllSafetensors(folder.path());
        ADD_FAILURE() << "loaded a folder without weight files";
    } catch (const WeightLoadingError& error) {
        EXPECT_EQ(error.errorCase(), WeightLoadingError::Case::noWeightsFound);
        EXPECT_EQ(std::string(error.what()),
                  "No safetensors files found in: " + folder.path().string());
        EXPECT_EQ(QwenFailureClassification::cause(error)->reason(),
                  DiagnosticCause::Reason::modelFilesMissing);
    }
    // A damaged file ends the load with the reader's error.
    std::ofstream(folder.path() / "broken.safetensors") << "not a weight file";
    EXPECT_THROW(cwl::loadAllSafetensors(folder.path()), tensor::SafetensorsError);
    EXPECT_THROW(cwl::loadAllSafetensors(folder.path() / "absent"),
                 std::filesystem::filesystem_error);
}

TEST(CommonWeightLoaderTests, SettersTakeOnlyWhatTheLayerKindHolds) {
    const array weight = randomTensor({4, 8}, 1);
    const array bias = randomTensor({4}, 2);
    auto [packed, scales, biases] = tensor::quantize(randomTensor({4, 64}, 3), 64, 8);
    const cwl::TensorDictionary plain{{"p.weight", weight},
                                      {"p.bias", bias},
                                      {"p.scales", randomTensor({4, 1}, 4)},
                                      {"p.biases", randomTensor({4, 1}, 5)}};
    const cwl::TensorDictionary quantized{
        {"q.weight", packed}, {"q.biases", biases}, {"q.bias", bias}};

    // A plain layer never takes scales or biases, even when the checkpoint has them.
    nn::Linear linear(8, 4, true);
    cwl::applyQuantizedLinearWeights(linear, "p", plain);
    EXPECT_TRUE(same(*linear.parameter("weight"), weight));
    EXPECT_TRUE(same(*linear.parameter("bias"), bias));
    EXPECT_EQ(linear.parameters().size(), 2u);

    // Without scales in the dictionary a quantized layer is set as a plain one: weight and bias.
    nn::QuantizedLinear layer(64, 4, true, 64, 8);
    cwl::applyMaybeQuantizedLinearWeights(layer, "q", quantized);
    EXPECT_TRUE(same(*layer.parameter("weight"), packed));
    EXPECT_TRUE(same(*layer.parameter("bias"), bias));
    EXPECT_EQ(tensor::max(tensor::abs(*layer.parameter("biases"))).item<float>(), 0.0f);
    cwl::applyQuantizedLinearWeights(layer, "q", quantized);
    EXPECT_TRUE(same(*layer.parameter("biases"), biases));

    // Absent keys leave the layer alone; a bias for a layer without one is ignored.
    nn::Linear noBias(8, 4, false);
    cwl::applyLinearWeights(noBias, "absent", plain);
    EXPECT_EQ(tensor::max(tensor::abs(*noBias.parameter("weight"))).item<float>(), 0.0f);
    cwl::applyLinearWeights(noBias, "p", plain);
    EXPECT_TRUE(same(*noBias.parameter("weight"), weight));

    nn::RMSNorm norm(4);
    const cwl::TensorDictionary normWeights{{"n.weight", bias}, {"n.bias", weight}};
    cwl::applyRMSNormWeights(norm, "n", normWeights);
    EXPECT_TRUE(same(*norm.parameter("weight"), bias));
    nn::LayerNorm layerNorm(4);
    cwl::applyLayerNormWeights(layerNorm, "n", {{"n.weight", bias}, {"n.bias", bias}});
    EXPECT_TRUE(same(*layerNorm.parameter("bias"), bias));
}

TEST(CommonWeightLoaderTests, ConvolutionWeightsAreTransposedToChannelsLast) {
    // [out 2, in 3, kernel 4] checkpoint layout; conv1d wants [out, kernel, in].
    const array torchConv = randomTensor({2, 3, 4}, 1);
    nn::Conv1d conv(3, 2, 4);
    cwl::applyConv1dWeights(conv, "c", {{"c.weight", torchConv}}, true);
    EXPECT_TRUE(same(*conv.parameter("weight"),
                     tensor::contiguous(tensor::transpose(torchConv, {0, 2, 1}))));
    nn::Conv1d asStored(4, 2, 3);
    cwl::applyConv1dWeights(asStored, "c", {{"c.weight", torchConv}}, false);
    EXPECT_TRUE(same(*asStored.parameter("weight"), torchConv));

    // [in 3, out 2, kernel 4] for the transposed convolution.
    nn::ConvTranspose1d transposed(3, 2, 4);
    cwl::applyConvTransposed1dWeights(
        transposed, "t", {{"t.weight", torchConv}, {"t.bias", randomTensor({2}, 2)}}, true);
    EXPECT_TRUE(same(*transposed.parameter("weight"),
                     tensor::contiguous(tensor::transpose(torchConv, {1, 2, 0}))));
}

TEST(CommonWeightLoaderTests, FeedForwardBlocksAndTheLayerFactory) {
    EXPECT_EQ(cwl::makeMaybeQuantizedLinear(64, 8, true, 64, 0)->kind(), "Linear");
    EXPECT_EQ(cwl::makeMaybeQuantizedLinear(64, 8, true, 64, -1)->kind(), "Linear");
    const auto quantized = cwl::makeMaybeQuantizedLinear(64, 8, false, 64, 8);
    EXPECT_EQ(quantized->kind(), "QuantizedLinear");
    EXPECT_EQ(quantized->parameter("weight")->shape(), (Shape{8, 16}));

    // The same gated block, once quantized and once plain with the dequantized weights, computes
    // the same function after loading.
    cwl::TensorDictionary packedWeights, plainWeights;
    const std::pair<const char*, Shape> layers[] = {
        {"gate_proj", {128, 64}}, {"up_proj", {128, 64}}, {"down_proj", {64, 128}}};
    std::uint32_t seed = 10;
    for (const auto& [name, shape] : layers) {
        auto [w, s, b] = tensor::quantize(randomTensor(shape, seed++), 64, 8);
        packedWeights.emplace(std::string("mlp.") + name + ".weight", w);
        packedWeights.emplace(std::string("mlp.") + name + ".scales", s);
        packedWeights.emplace(std::string("mlp.") + name + ".biases", b);
        plainWeights.emplace(std::string("mlp.") + name + ".weight",
                             tensor::dequantize(w, s, b, 64, 8));
    }
    QuantizedMLP quantizedBlock(64, 128, 64, 8);
    cwl::applyQuantizedMLPWeights(quantizedBlock, "mlp", packedWeights);
    MLP mixed(64, 128, 64, 8);
    cwl::applyMLPWeights(mixed, "mlp", packedWeights);
    MLP plainBlock(64, 128, 64, 0);
    cwl::applyMLPWeights(plainBlock, "mlp", plainWeights);
    const array x = randomTensor({1, 3, 64}, 99);
    const auto expected = plainBlock(x).to_vector<float>();
    for (const array& out : {quantizedBlock(x), mixed(x)}) {
        const auto values = out.to_vector<float>();
        ASSERT_EQ(values.size(), expected.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], expected[i], 1e-3f) << i;
    }
}

struct MismatchCase {
    const char* name;
    std::function<void(cwl::TensorDictionary&)> damage;
    QuantizedWeightMismatch::Case errorCase;
    std::string message;
};

TEST(CommonWeightLoaderTests, CheckedQuantizedSettersNameTheMismatch) {
    // 1024 inputs at 4 bits in groups of 64: weight [8, 128], scales [8, 16].
    const std::int64_t rows = 8;
    auto [packed, scales, biases] = tensor::quantize(randomTensor({rows, 1024}, 1), 64, 4);
    const cwl::TensorDictionary good{
        {"l.weight", packed}, {"l.scales", scales}, {"l.biases", biases}};
    const MismatchCase cases[] = {
        {"no weight", [](auto& w) { w.erase("l.weight"); },
         QuantizedWeightMismatch::Case::missingWeight,
         "Quantized weight missing from checkpoint: l.weight"},
        {"no scales", [](auto& w) { w.erase("l.scales"); },
         QuantizedWeightMismatch::Case::missingScales,
         "Quantized weight l.weight has no matching l.scales"},
        {"packed at 8 bits",
         [](auto& w) {
             w.insert_or_assign("l.weight", tensor::zeros({8, 256}, tensor::uint32));
         },
         QuantizedWeightMismatch::Case::bits,
         "Quantization mismatch at l: config declares 4-bit weights but the checkpoint is packed "
         "8-bit. Fix the model "
         "config's quantization_bits rather than loading it as 4-bit."},
        {"groups of 32",
         [](auto& w) {
             w.insert_or_assign("l.scales", tensor::zeros({8, 32}));
         },
         QuantizedWeightMismatch::Case::groupSize,
         "Quantization mismatch at l: config declares group size 64 but the checkpoint's scales "
         "imply 32. Fix the "
         "model config's quantization_group_size."},
        {"scales of no group size",
         [](auto& w) {
             w.insert_or_assign("l.scales", tensor::zeros({8, 3}));
         },
         QuantizedWeightMismatch::Case::shape,
         "Weight shape mismatch at l.scales: expected [8, 16], got [8, 3]"},
        {"other row count",
         [](auto& w) {
             w.insert_or_assign("l.weight", tensor::zeros({9, 256}, tensor::uint32));
         },
         QuantizedWeightMismatch::Case::shape,
         "Weight shape mismatch at l.weight: expected [8, 128], got [9, 256]"},
        {"both wrong: the weight is named",
         [](auto& w) {
             w.insert_or_assign("l.weight", tensor::zeros({8, 128, 1}, tensor::uint32));
             w.insert_or_assign("l.scales", tensor::zeros({8, 3}));
         },
         QuantizedWeightMismatch::Case::shape,
         "Weight shape mismatch at l.weight: expected [8, 128], got [8, 128, 1]"},
        {"packed words stored as floats",
         [](auto& w) {
             w.insert_or_assign("l.weight", tensor::zeros({8, 128}));
         },
         QuantizedWeightMismatch::Case::dtype,
         "Weight type mismatch at l.weight: expected uint32, got float32"},
        {"integer scales",
         [](auto& w) {
             w.insert_or_assign("l.scales", tensor::zeros({8, 16}, tensor::int32));
         },
         QuantizedWeightMismatch::Case::dtype,
         "Weight type mismatch at l.scales: expected a floating-point type, got int32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        cwl::TensorDictionary weights = good;
        c.damage(weights);
        nn::QuantizedLinear layer(1024, rows, false, 64, 4);
        try {
            cwl::applyCheckedQuantizedLinearWeights(layer, "l", weights);
            ADD_FAILURE() << "accepted";
        } catch (const QuantizedWeightMismatch& error) {
            EXPECT_EQ(error.errorCase(), c.errorCase);
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(QwenFailureClassification::cause(error)->reason(),
                      DiagnosticCause::Reason::modelWeightsInvalid);
        }
        // Nothing was set.
        EXPECT_EQ(tensor::max(*layer.parameter("weight")).item<std::uint32_t>(), 0u);
    }
    nn::QuantizedLinear layer(1024, rows, false, 64, 4);
    cwl::applyCheckedQuantizedLinearWeights(layer, "l", good);
    EXPECT_TRUE(same(*layer.parameter("scales"), scales));
    EXPECT_TRUE(same(*layer.parameter("biases"), biases));
}

TEST(CommonWeightLoaderTests, CheckedEmbeddingSetterUsesTheTableSizes) {
    PreQuantizedEmbedding table(151936, 64, 64, 8);
    auto [packed, scales, biases] =
        tensor::quantize(tensor::astype(randomTensor({151936, 64}, 7), tensor::bfloat16), 64, 8);
    // A checkpoint of the aligner's larger vocabulary does not fit the recogniser's table.
    EXPECT_THROW(
        cwl::applyCheckedQuantizedEmbeddingWeights(
            table, "e",
            {{"e.weight", tensor::zeros({152064, 16}, tensor::uint32)}, {"e.scales", scales}}),
        QuantizedWeightMismatch);
    cwl::applyCheckedQuantizedEmbeddingWeights(
        table, "e", {{"e.weight", packed}, {"e.scales", scales}, {"e.biases", biases}});
    EXPECT_TRUE(same(*table.parameter("biases"), biases));
    const array ids = array::from_vector(std::vector<std::int32_t>{151935}, {1});
    EXPECT_TRUE(same(table(ids),
                     tensor::dequantize(tensor::take(packed, ids, 0), tensor::take(scales, ids, 0),
                                        tensor::take(biases, ids, 0), 64, 8)));
}

TEST(CommonWeightLoaderTests, WeightLoadingErrorTexts) {
    const WeightLoadingError incompatible = WeightLoadingError::incompatibleWeights("norm.weight");
    EXPECT_STREQ(incompatible.what(), "Incompatible weights: norm.weight");
    EXPECT_EQ(QwenFailureClassification::cause(incompatible)->reason(),
              DiagnosticCause::Reason::modelWeightsInvalid);
    const WeightLoadingError missing =
        WeightLoadingError::missingRequiredWeight("model.norm.weight");
    EXPECT_STREQ(missing.what(), "Missing required weight: model.norm.weight");
    EXPECT_EQ(missing.payload(), "model.norm.weight");
    EXPECT_EQ(QwenFailureClassification::cause(missing)->reason(),
              DiagnosticCause::Reason::modelWeightsInvalid);
}

} // namespace
} // namespace vell

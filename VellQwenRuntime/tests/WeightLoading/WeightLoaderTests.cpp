#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"

#include "VellQwenRuntime/testing/TinyDecoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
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
using testing::TensorMap;
namespace nn = tensor::nn;

bool same(const array& a, const array& b) {
    return a.shape() == b.shape() && a.dtype() == b.dtype() &&
           a.to_vector<float>() == b.to_vector<float>();
}

void save(const std::filesystem::path& file, const TensorMap& tensors) {
    tensor::save_safetensors(file.string(), tensors);
}

TEST(WeightLoaderTests, FileListIsSortedByNameAndKeepsOnlySafetensors) {
    testing::TemporaryFolder folder;
    const TensorMap one{{"x", randomTensor({1}, 1)}};
    for (const char* name : {"model-00002-of-00002.safetensors", "model.safetensors",
                             "model-00001-of-00002.safetensors", ".hidden.safetensors",
                             "weights.SAFETENSORS", "safetensors"}) {
        save(folder.path() / name, one);
    }
    std::filesystem::create_directories(folder.path() / "nested");
    save(folder.path() / "nested" / "inner.safetensors", one);

    std::vector<std::string> names;
    for (const auto& file : WeightLoader::safetensorFiles(folder.path()))
        names.push_back(file.filename().string());
    EXPECT_EQ(names,
              (std::vector<std::string>{".hidden.safetensors", "model-00001-of-00002.safetensors",
                                        "model-00002-of-00002.safetensors", "model.safetensors"}));

    testing::TemporaryFolder empty;
    EXPECT_THROW(WeightLoader::safetensorFiles(empty.path()), WeightLoadingError);
}

TEST(WeightLoaderTests, KeyRewritingAndPrefixStripping) {
    const std::pair<const char*, const char*> keys[] = {
        {"embedTokens.weight", "embed_tokens.weight"},
        {"layers.12.selfAttn.qProj.scales", "layers.12.self_attn.q_proj.scales"},
        {"layers.0.inputLayerNorm.weight", "layers.0.input_layernorm.weight"},
        {"layers.0.postAttentionLayerNorm.weight", "layers.0.post_attention_layernorm.weight"},
        {"layers.3.mlp.downProj.biases", "layers.3.mlp.down_proj.biases"},
        {"norm.weight", "norm.weight"},
    };
    for (const auto& [path, key] : keys)
        EXPECT_EQ(WeightLoader::checkpointKey(path), key);

    const array a = randomTensor({1}, 1), b = randomTensor({1}, 2), c = randomTensor({1}, 3);
    const TensorMap weights{
        {"thinker.model.norm.weight", a}, {"model.norm.weight", b}, {"lm_head.weight", c}};
    const auto kept = WeightLoader::stripPrefix(weights, "thinker.", true);
    EXPECT_EQ(kept.size(), 2u); // the stripped key and the plain one coincide: one survives
    EXPECT_EQ(kept.count("lm_head.weight"), 1u);
    const auto dropped = WeightLoader::stripPrefix(weights, "model.", false);
    ASSERT_EQ(dropped.size(), 1u);
    EXPECT_TRUE(same(dropped.at("norm.weight"), b));
}

TEST(WeightLoaderTests, TextDecoderLoadsFromShardedFilesAndIgnoresOtherKeys) {
    const TextDecoderConfig config = testing::tinyDecoderConfig(2);
    const TensorMap& checkpoint = testing::tinyDecoderCheckpoint(config);
    testing::TemporaryFolder folder;
    // Layer tensors in the second shard, the rest in the first; the encoder's, a stale copy of
    // the final norm in an earlier file, a head and aligner-style keys on the side.
    TensorMap first, second;
    for (const auto& [key, value] : checkpoint) {
        (key.rfind("model.layers.", 0) == 0 ? second : first).emplace(key, value);
    }
    first.emplace("audio_tower.conv_out.weight", randomTensor({2, 2}, 1));
    first.emplace("lm_head.weight", randomTensor({2, 2}, 2));
    save(folder.path() / "model-00001-of-00002.safetensors", first);
    save(folder.path() / "model-00002-of-00002.safetensors", second);
    save(folder.path() / "a-stale.safetensors", {{"model.norm.weight", randomTensor({64}, 3)}});
    save(folder.path() / "model.safetensors",
         {{"thinker.model.norm.weight", randomTensor({64}, 4)}});

    QuantizedTextModel model(config);
    const WeightLoader::AppliedWeights applied =
        WeightLoader::loadTextDecoderWeights(model, folder.path());
    // Every tensor under "model." counts, the stale copy included.
    EXPECT_EQ(applied.layers, 2u);
    EXPECT_EQ(applied.tensors, checkpoint.size() + 1);
    EXPECT_EQ(applied.files, 4u);

    const auto parameters = model.parameters();
    ASSERT_EQ(parameters.size(), checkpoint.size());
    for (const auto& [path, value] : parameters) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(same(value, checkpoint.at("model." + WeightLoader::checkpointKey(path))));
    }
}

struct DamageCase {
    const char* name;
    std::function<void(TensorMap&)> damage;
    std::string message;
};

// The mend at the heart of loading: a checkpoint that does not fit fails with a clear error,
// and the decoder keeps its placeholders.
TEST(WeightLoaderTests, DamagedOrIncompleteDecoderCheckpointsFailToLoad) {
    const TextDecoderConfig config = testing::tinyDecoderConfig(2);
    const DamageCase cases[] = {
        {"scales of an up projection missing",
         [](TensorMap& w) { w.erase("model.layers.1.mlp.up_proj.scales"); },
         "Quantized weight model.layers.1.mlp.up_proj.weight has no matching "
         "model.layers.1.mlp.up_proj.scales"},
        {"a quantized weight missing",
         [](TensorMap& w) { w.erase("model.layers.0.self_attn.o_proj.weight"); },
         "Quantized weight missing from checkpoint: model.layers.0.self_attn.o_proj.weight"},
        {"biases of the table and a norm missing",
         [](TensorMap& w) {
             w.erase("model.embed_tokens.biases");
             w.erase("model.layers.1.self_attn.k_norm.weight");
         },
         "Missing required weight: model.embed_tokens.biases, "
         "model.layers.1.self_attn.k_norm.weight"},
        {"a whole layer missing",
         [](TensorMap& w) {
             std::erase_if(w, [](const auto& entry) {
                 return entry.first.rfind("model.layers.1.", 0) == 0 &&
                        entry.first.find("_proj.") == std::string::npos;
             });
         },
         "Missing required weight: model.layers.1.input_layernorm.weight, "
         "model.layers.1.post_attention_layernorm.weight, "
         "model.layers.1.self_attn.k_norm.weight, model.layers.1.self_attn.q_norm.weight"},
        {"projections packed at 4 bits",
         [](TensorMap& w) {
             auto [p, s, b] = tensor::quantize(randomTensor({64, 64}, 9), 64, 4);
             w.insert_or_assign("model.layers.0.self_attn.q_proj.weight", p);
         },
         "Quantization mismatch at model.layers.0.self_attn.q_proj: config declares 8-bit weights "
         "but the checkpoint is "
         "packed 4-bit. Fix the model config's quantization_bits rather than loading it as 8-bit."},
        {"final norm of another width",
         [](TensorMap& w) { w.insert_or_assign("model.norm.weight", randomTensor({32}, 1)); },
         "Incompatible weights: model.norm.weight: expected [64], got [32]"},
        {"quantization biases of another shape",
         [](TensorMap& w) {
             w.insert_or_assign("model.layers.0.mlp.down_proj.biases", tensor::zeros({64, 1}));
         },
         "Incompatible weights: model.layers.0.mlp.down_proj.biases: expected [64, 2], got [64, "
         "1]"},
        {"a norm stored as integers",
         [](TensorMap& w) {
             w.insert_or_assign("model.norm.weight", tensor::zeros({64}, tensor::int32));
         },
         "Incompatible weights: model.norm.weight: expected a floating-point type, got int32"},
        {"only aligner-style keys",
         [](TensorMap& w) {
             TensorMap renamed;
             for (auto& [key, value] : w)
                 renamed.emplace("thinker." + key, value);
             w = std::move(renamed);
         },
         "Quantized weight missing from checkpoint: model.embed_tokens.weight"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TensorMap weights = testing::tinyDecoderCheckpoint(config);
        c.damage(weights);
        testing::TemporaryFolder folder;
        save(folder.path() / "model.safetensors", weights);
        QuantizedTextModel model(config);
        try {
            WeightLoader::loadTextDecoderWeights(model, folder.path());
            ADD_FAILURE() << "loaded";
        } catch (const QwenRuntimeError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
            EXPECT_EQ(error.classifiedReason(), DiagnosticCause::Reason::modelWeightsInvalid);
        }
        EXPECT_EQ(
            tensor::max(tensor::abs(model.embedTokens->parameters().at("scales"))).item<float>(),
            0.0f);
        EXPECT_EQ(tensor::max(model.layers[0]->selfAttn->qProj->parameters().at("weight"))
                      .item<std::uint32_t>(),
                  0u);
    }
}

TEST(WeightLoaderTests, UnreadableFoldersAndFiles) {
    const TextDecoderConfig config = testing::tinyDecoderConfig(1);
    QuantizedTextModel model(config);
    testing::TemporaryFolder folder;
    try {
        WeightLoader::loadTextDecoderWeights(model, folder.path());
        ADD_FAILURE() << "loaded an empty folder";
    } catch (const WeightLoadingError& error) {
        EXPECT_EQ(error.errorCase(), WeightLoadingError::Case::noWeightsFound);
        EXPECT_EQ(error.classifiedReason(), DiagnosticCause::Reason::modelFilesMissing);
    }
    // A truncated file fails with the reader's error.
    save(folder.path() / "model.safetensors", testing::tinyDecoderCheckpoint(config));
    std::filesystem::resize_file(folder.path() / "model.safetensors", 4096);
    EXPECT_THROW(WeightLoader::loadTextDecoderWeights(model, folder.path()),
                 tensor::SafetensorsError);
    EXPECT_THROW(WeightLoader::loadTextDecoderWeights(model, folder.path() / "missing"),
                 std::filesystem::filesystem_error);
}

// An encoder-shaped module tree whose parameter paths are the checkpoint's key paths.
std::shared_ptr<nn::Module> tinyEncoder(int layers) {
    auto encoder = std::make_shared<nn::Module>();
    encoder->register_module("conv2d1", std::make_shared<nn::Conv2d>(1, 4, std::pair{3, 3}));
    encoder->register_module("conv2d2", std::make_shared<nn::Conv2d>(4, 4, std::pair{3, 3}));
    encoder->register_module("conv2d3", std::make_shared<nn::Conv2d>(4, 4, std::pair{3, 3}));
    encoder->register_module("conv_out", std::make_shared<nn::Linear>(8, 8, false));
    encoder->register_module("ln_post", std::make_shared<nn::LayerNorm>(8));
    encoder->register_module("proj1", std::make_shared<nn::Linear>(8, 8));
    encoder->register_module("proj2", std::make_shared<nn::Linear>(8, 6));
    auto list = std::make_shared<nn::Sequential>();
    for (int i = 0; i < layers; ++i) {
        auto layer = std::make_shared<nn::Module>();
        auto attention = std::make_shared<nn::Module>();
        for (const char* name : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
            attention->register_module(name, std::make_shared<nn::Linear>(8, 8));
        }
        layer->register_module("self_attn", attention);
        layer->register_module("self_attn_layer_norm", std::make_shared<nn::LayerNorm>(8));
        layer->register_module("fc1", std::make_shared<nn::Linear>(8, 16));
        layer->register_module("fc2", std::make_shared<nn::Linear>(16, 8));
        layer->register_module("final_layer_norm", std::make_shared<nn::LayerNorm>(8));
        list->append(layer);
    }
    encoder->register_module("layers", list);
    return encoder;
}

TEST(WeightLoaderTests, AudioEncoderLoadsEveryParameterOrFails) {
    const auto reference = tinyEncoder(2);
    TensorMap checkpoint;
    std::uint32_t seed = 1;
    for (const auto& [path, placeholder] : reference->parameters()) {
        checkpoint.emplace("audio_tower." + path, randomTensor(placeholder.shape(), seed++));
    }
    checkpoint.emplace("model.norm.weight", randomTensor({3}, 99));

    {
        testing::TemporaryFolder folder;
        save(folder.path() / "model.safetensors", checkpoint);
        const auto encoder = tinyEncoder(2);
        const WeightLoader::AppliedWeights applied =
            WeightLoader::loadWeights(*encoder, folder.path());
        EXPECT_EQ(applied.layers, 2u);
        EXPECT_EQ(applied.tensors, checkpoint.size() - 1);
        EXPECT_EQ(applied.files, 1u);
        for (const auto& [path, value] : encoder->parameters()) {
            SCOPED_TRACE(path);
            // Recogniser checkpoints store convolutions channels-last already: taken as stored.
            EXPECT_TRUE(same(value, checkpoint.at("audio_tower." + path)));
        }
    }

    const DamageCase cases[] = {
        {"a layer's feed-forward bias missing",
         [](TensorMap& w) { w.erase("audio_tower.layers.1.fc2.bias"); },
         "Missing required weight: audio_tower.layers.1.fc2.bias"},
        {"a convolution in the other layout",
         [](TensorMap& w) {
             w.insert_or_assign("audio_tower.conv2d2.weight", randomTensor({4, 4, 3, 3}, 5));
         },
         "Incompatible weights: audio_tower.conv2d2.weight: expected [4, 3, 3, 4], got [4, 4, 3, "
         "3]"},
        {"packed words where floats belong",
         [](TensorMap& w) {
             w.insert_or_assign("audio_tower.proj2.bias", tensor::zeros({6}, tensor::uint32));
         },
         "Incompatible weights: audio_tower.proj2.bias: expected a floating-point type, got "
         "uint32"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TensorMap weights = checkpoint;
        c.damage(weights);
        testing::TemporaryFolder folder;
        save(folder.path() / "model.safetensors", weights);
        const auto encoder = tinyEncoder(2);
        try {
            WeightLoader::loadWeights(*encoder, folder.path());
            ADD_FAILURE() << "loaded";
        } catch (const WeightLoadingError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
        EXPECT_EQ(tensor::max(tensor::abs(*encoder->parameter("proj1.weight"))).item<float>(),
                  0.0f);
    }
}

} // namespace
} // namespace vell

namespace vell {
namespace {

// A forced-aligner checkpoint: encoder convolutions in the [out, in, h, w] layout, everything
// behind "thinker." in one shard and unprefixed in the other, and the classification head.
struct AlignerCheckpoint {
    TensorMap encoder, decoderAndHead;
};

AlignerCheckpoint alignerCheckpoint(const nn::Module& encoder, const nn::Module& head,
                                    const TextDecoderConfig& config) {
    AlignerCheckpoint checkpoint;
    std::uint32_t seed = 500;
    for (const auto& [path, placeholder] : encoder.parameters()) {
        const Shape& s = placeholder.shape();
        const bool convolution = path.rfind("conv2d", 0) == 0 && s.size() == 4;
        checkpoint.encoder.emplace(
            "thinker.audio_tower." + path,
            randomTensor(convolution ? Shape{s[0], s[3], s[1], s[2]} : s, seed++));
    }
    for (const auto& [key, value] : testing::tinyDecoderCheckpoint(config))
        checkpoint.decoderAndHead.emplace(key, value);
    checkpoint.decoderAndHead.emplace("lm_head.weight",
                                      randomTensor(head.parameters().at("weight").shape(), seed++));
    return checkpoint;
}

QwenAlignmentError loadAlignerExpectingFailure(const AlignerCheckpoint& checkpoint,
                                               const TextDecoderConfig& config) {
    testing::TemporaryFolder folder;
    save(folder.path() / "a.safetensors", checkpoint.encoder);
    save(folder.path() / "b.safetensors", checkpoint.decoderAndHead);
    const auto encoder = tinyEncoder(1);
    QuantizedTextModel decoder(config);
    nn::Linear head(64, 50, false);
    try {
        WeightLoader::loadAlignmentWeights(*encoder, decoder, head, folder.path());
    } catch (const QwenAlignmentError& error) {
        EXPECT_EQ(tensor::max(tensor::abs(*head.parameter("weight"))).item<float>(), 0.0f);
        return error;
    }
    ADD_FAILURE() << "loaded";
    return QwenAlignmentError::invalidInput();
}

TEST(WeightLoaderTests, AlignerRoadTurnsConvolutionsAndFillsAllThreeModules) {
    const TextDecoderConfig config = testing::tinyDecoderConfig(1);
    const auto encoder = tinyEncoder(1);
    QuantizedTextModel decoder(config);
    nn::Linear head(64, 50, false);
    const AlignerCheckpoint checkpoint = alignerCheckpoint(*encoder, head, config);
    testing::TemporaryFolder folder;
    save(folder.path() / "a.safetensors", checkpoint.encoder);
    save(folder.path() / "b.safetensors", checkpoint.decoderAndHead);
    WeightLoader::loadAlignmentWeights(*encoder, decoder, head, folder.path());

    const array stored = checkpoint.encoder.at("thinker.audio_tower.conv2d2.weight");
    EXPECT_TRUE(same(tensor::contiguous(*encoder->parameter("conv2d2.weight")),
                     tensor::contiguous(tensor::transpose(stored, {0, 2, 3, 1}))));
    EXPECT_TRUE(same(*encoder->parameter("layers.0.fc1.bias"),
                     checkpoint.encoder.at("thinker.audio_tower.layers.0.fc1.bias")));
    for (const auto& [path, value] : decoder.parameters()) {
        EXPECT_TRUE(
            same(value, checkpoint.decoderAndHead.at("model." + WeightLoader::checkpointKey(path))))
            << path;
    }
    EXPECT_TRUE(same(*head.parameter("weight"), checkpoint.decoderAndHead.at("lm_head.weight")));
}

TEST(WeightLoaderTests, AlignerRoadRefusesCheckpointsThatDoNotFit) {
    const TextDecoderConfig config = testing::tinyDecoderConfig(1);
    const auto encoder = tinyEncoder(1);
    nn::Linear head(64, 50, false);
    const AlignerCheckpoint good = alignerCheckpoint(*encoder, head, config);

    { // Six keys missing: the first four in text order are named.
        AlignerCheckpoint damaged = good;
        for (const char* key :
             {"thinker.audio_tower.proj2.bias", "thinker.audio_tower.proj1.bias",
              "thinker.audio_tower.ln_post.weight", "thinker.audio_tower.layers.0.fc2.bias"}) {
            damaged.encoder.erase(key);
        }
        damaged.decoderAndHead.erase("lm_head.weight");
        damaged.decoderAndHead.erase("model.norm.weight");
        const QwenAlignmentError error = loadAlignerExpectingFailure(damaged, config);
        EXPECT_EQ(error.errorCase(), QwenAlignmentError::Case::missingWeightKeys);
        EXPECT_EQ(error.keys(), (std::vector<std::string>{
                                    "audio_tower.layers.0.fc2.bias", "audio_tower.ln_post.weight",
                                    "audio_tower.proj1.bias", "audio_tower.proj2.bias"}));
        EXPECT_EQ(error.classifiedReason(), DiagnosticCause::Reason::modelFilesMissing);
    }
    { // A convolution already channels-last is compared after the turn and does not fit.
        AlignerCheckpoint damaged = good;
        damaged.encoder.insert_or_assign("thinker.audio_tower.conv2d1.weight",
                                         randomTensor({4, 3, 3, 1}, 7));
        const QwenAlignmentError error = loadAlignerExpectingFailure(damaged, config);
        EXPECT_EQ(error.errorCase(), QwenAlignmentError::Case::weightMismatch);
        EXPECT_EQ(error.key(), "audio_tower.conv2d1.weight");
        EXPECT_EQ(error.expected(), (std::vector<std::int64_t>{4, 3, 3, 1}));
        EXPECT_EQ(error.actual(), (std::vector<std::int64_t>{4, 3, 1, 3}));
        EXPECT_EQ(error.classifiedReason(), DiagnosticCause::Reason::modelWeightsInvalid);
    }
    { // A later copy of a tensor is checked too, although an earlier file supplied it well.
        testing::TemporaryFolder folder;
        save(folder.path() / "a.safetensors", good.encoder);
        save(folder.path() / "b.safetensors", good.decoderAndHead);
        save(folder.path() / "c.safetensors",
             {{"thinker.model.norm.weight", randomTensor({63}, 8)}});
        const auto freshEncoder = tinyEncoder(1);
        QuantizedTextModel decoder(config);
        nn::Linear freshHead(64, 50, false);
        try {
            WeightLoader::loadAlignmentWeights(*freshEncoder, decoder, freshHead, folder.path());
            ADD_FAILURE() << "loaded";
        } catch (const QwenAlignmentError& error) {
            EXPECT_EQ(error.key(), "model.norm.weight");
            EXPECT_EQ(error.actual(), (std::vector<std::int64_t>{63}));
        }
    }
}

} // namespace
} // namespace vell

#include "VellQwenRuntime/testing/TinyDecoder.hpp"

#include "VellQwenRuntime/QuantizedTextDecoder/QuantizedTextDecoder.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <mutex>
#include <stdexcept>
#include <tuple>

namespace vell::testing {

using tensor::array;

TextDecoderConfig tinyDecoderConfig(std::int64_t numLayers) {
    TextDecoderConfig config;
    config.hiddenSize = 64;
    config.numLayers = numLayers;
    config.numHeads = 4;
    config.numKVHeads = 2;
    config.headDim = 16;
    config.intermediateSize = 128;
    config.groupSize = 64;
    config.bits = 8;
    return config;
}

array randomTensor(const tensor::Shape& shape, std::uint32_t seed, float lo, float hi) {
    // splitmix64: fast enough for vocabulary-sized tables, and the same values everywhere.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL * (static_cast<std::uint64_t>(seed) + 1);
    std::vector<float> values(static_cast<std::size_t>(tensor::shape_size(shape)));
    for (float& v : values) {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        v = lo + (hi - lo) * static_cast<float>(z >> 40) * 0x1.0p-24f;
    }
    return array(values, shape);
}

namespace {

void addQuantized(TensorMap& map, const std::string& prefix, std::int64_t rows, std::int64_t in,
                  const TextDecoderConfig& config, tensor::Dtype scalesType, std::uint32_t seed,
                  float range) {
    const array w = tensor::astype(randomTensor({rows, in}, seed, -range, range), scalesType);
    auto [packed, scales, biases] =
        tensor::quantize(w, static_cast<int>(config.groupSize), static_cast<int>(config.bits));
    map.insert_or_assign(prefix + ".weight", packed);
    map.insert_or_assign(prefix + ".scales", scales);
    map.insert_or_assign(prefix + ".biases", biases);
}

TensorMap buildCheckpoint(const TextDecoderConfig& c, tensor::Dtype scalesType) {
    TensorMap map;
    std::uint32_t seed = 100;
    addQuantized(map, "model.embed_tokens", c.vocabSize, c.hiddenSize, c, scalesType, seed++, 1.0f);
    map.insert_or_assign("model.norm.weight", randomTensor({c.hiddenSize}, seed++, 0.5f, 1.5f));
    const std::int64_t q = c.numHeads * c.headDim;
    const std::int64_t kv = c.numKVHeads * c.headDim;
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        const std::string p = "model.layers." + std::to_string(i);
        addQuantized(map, p + ".self_attn.q_proj", q, c.hiddenSize, c, scalesType, seed++, 0.3f);
        addQuantized(map, p + ".self_attn.k_proj", kv, c.hiddenSize, c, scalesType, seed++, 0.3f);
        addQuantized(map, p + ".self_attn.v_proj", kv, c.hiddenSize, c, scalesType, seed++, 0.3f);
        addQuantized(map, p + ".self_attn.o_proj", c.hiddenSize, q, c, scalesType, seed++, 0.3f);
        map.insert_or_assign(p + ".self_attn.q_norm.weight",
                             randomTensor({c.headDim}, seed++, 0.5f, 1.5f));
        map.insert_or_assign(p + ".self_attn.k_norm.weight",
                             randomTensor({c.headDim}, seed++, 0.5f, 1.5f));
        map.insert_or_assign(p + ".input_layernorm.weight",
                             randomTensor({c.hiddenSize}, seed++, 0.5f, 1.5f));
        map.insert_or_assign(p + ".post_attention_layernorm.weight",
                             randomTensor({c.hiddenSize}, seed++, 0.5f, 1.5f));
        addQuantized(map, p + ".mlp.gate_proj", c.intermediateSize, c.hiddenSize, c, scalesType,
                     seed++, 0.3f);
        addQuantized(map, p + ".mlp.up_proj", c.intermediateSize, c.hiddenSize, c, scalesType,
                     seed++, 0.3f);
        addQuantized(map, p + ".mlp.down_proj", c.hiddenSize, c.intermediateSize, c, scalesType,
                     seed++, 0.3f);
    }
    return map;
}

} // namespace

const TensorMap& tinyDecoderCheckpoint(const TextDecoderConfig& config, tensor::Dtype scalesType) {
    static std::mutex mutex;
    static std::map<std::tuple<std::int64_t, std::int64_t, int, std::int64_t, std::int64_t,
                               std::int64_t, std::int64_t>,
                    TensorMap>
        cache;
    std::lock_guard lock(mutex);
    const auto key = std::make_tuple(config.numLayers, config.bits, static_cast<int>(scalesType),
                                     config.vocabSize, config.groupSize, config.hiddenSize,
                                     config.intermediateSize);
    auto it = cache.find(key);
    if (it == cache.end())
        it = cache.emplace(key, buildCheckpoint(config, scalesType)).first;
    return it->second;
}

std::unique_ptr<QuantizedTextModel> loadedTinyDecoder(const TextDecoderConfig& config,
                                                      tensor::Dtype scalesType) {
    TemporaryFolder folder;
    tensor::save_safetensors((folder.path() / "model.safetensors").string(),
                             tinyDecoderCheckpoint(config, scalesType));
    auto model = std::make_unique<QuantizedTextModel>(config);
    WeightLoader::loadTextDecoderWeights(*model, folder.path());
    return model;
}

} // namespace vell::testing

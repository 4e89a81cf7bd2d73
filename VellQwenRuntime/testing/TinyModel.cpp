#include "VellQwenRuntime/testing/TinyModel.hpp"

#include "VellQwenRuntime/Decoding/Qwen3ASRTokens.hpp"
#include "VellQwenRuntime/testing/TinyEncoder.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <cmath>
#include <fstream>
#include <mutex>
#include <optional>
#include <random>
#include <tuple>

namespace vell::testing {

using tensor::array;

Qwen3AudioEncoderConfig tinyModelEncoderConfig() {
    return tinyEncoderConfig(64);
}

TextDecoderConfig tinyModelDecoderConfig() {
    return tinyDecoderConfig(2);
}

const TensorMap& randomDecoderCheckpoint() {
    return tinyDecoderCheckpoint(tinyModelDecoderConfig());
}

namespace {

// An 8-bit matrix of zeros but for the given entries.
void setQuantized(TensorMap& map, const std::string& prefix, std::int64_t rows,
                  std::int64_t columns,
                  const std::vector<std::tuple<std::int64_t, std::int64_t, float>>& entries) {
    std::vector<float> values(static_cast<std::size_t>(rows * columns), 0.0f);
    for (const auto& [row, column, value] : entries)
        values[static_cast<std::size_t>(row * columns + column)] = value;
    const TextDecoderConfig config = tinyModelDecoderConfig();
    const array weights = tensor::astype(array(values, {rows, columns}), tensor::bfloat16);
    auto [packed, scales, biases] = tensor::quantize(weights, static_cast<int>(config.groupSize),
                                                     static_cast<int>(config.bits));
    map.insert_or_assign(prefix + ".weight", packed);
    map.insert_or_assign(prefix + ".scales", scales);
    map.insert_or_assign(prefix + ".biases", biases);
}

TensorMap buildCraftedCheckpoint(bool repeating,
                                 std::optional<float> listeningGain = std::nullopt) {
    const TextDecoderConfig config = tinyModelDecoderConfig();
    TensorMap map = tinyDecoderCheckpoint(config);
    const std::int64_t width = config.hiddenSize;
    // Zero pre-normalisation scales silence attention and feed-forward: each layer passes its
    // input through, so the last hidden state is the normalised embedding of the last token.
    for (std::int64_t i = 0; i < config.numLayers; ++i) {
        const std::string p = "model.layers." + std::to_string(i);
        map.insert_or_assign(p + ".input_layernorm.weight", tensor::zeros({width}));
        map.insert_or_assign(p + ".post_attention_layernorm.weight", tensor::zeros({width}));
    }
    map.insert_or_assign("model.norm.weight", tensor::ones({width}));
    // Rows live in the first three dimensions. Every ordinary row is (1, 0, 0): after it,
    // "Hello" (2, 0, 1) scores 2 against 1 for the others and 0 for the end of the turn
    // (0, 0, 6); after "Hello" the end of the turn scores 6 against 5 for "Hello".
    std::vector<float> table(static_cast<std::size_t>(config.vocabSize * width), 0.0f);
    for (std::int64_t row = 0; row < config.vocabSize; ++row)
        table[static_cast<std::size_t>(row * width)] = 1.0f;
    const auto set = [&](std::int64_t row, float a, float b, float c) {
        const auto at = static_cast<std::size_t>(row * width);
        table[at] = a;
        table[at + 1] = b;
        table[at + 2] = c;
    };
    if (repeating) {
        // (2, 0, 0) points where the ordinary rows point: "Hello" wins after any token.
        set(helloTokenId, 2.0f, 0.0f, 0.0f);
    } else {
        set(helloTokenId, 2.0f, 0.0f, 1.0f);
        set(Qwen3ASRTokens::eosTokenId, 0.0f, 0.0f, 6.0f);
    }
    if (listeningGain) {
        // "world" (1.5, 0, 1, 1) beats "Hello" after an ordinary row once the fourth component
        // the layer adds exceeds 0.5, and loses to the end of the turn after itself or "Hello".
        set(worldTokenId, 1.5f, 0.0f, 1.0f);
        table[static_cast<std::size_t>(worldTokenId * width + 3)] = 1.0f;
        const std::string p = "model.layers.0";
        map.insert_or_assign(p + ".input_layernorm.weight", tensor::ones({width}));
        // Zero queries: every position attends to all before it alike. The first value channel
        // reads the first component; the output puts it, scaled, into the fourth.
        setQuantized(map, p + ".self_attn.q_proj", config.numHeads * config.headDim, width, {});
        setQuantized(map, p + ".self_attn.k_proj", config.numKVHeads * config.headDim, width, {});
        setQuantized(map, p + ".self_attn.v_proj", config.numKVHeads * config.headDim, width,
                     {{0, 0, 1.0f}});
        setQuantized(map, p + ".self_attn.o_proj", width, config.numHeads * config.headDim,
                     {{3, 0, *listeningGain}});
        // The audio frames' first component is 0.
        TensorMap encoder = tinyEncoderCheckpoint(tinyModelEncoderConfig());
        std::vector<float> projection = encoder.at("audio_tower.proj2.weight").to_vector<float>();
        std::vector<float> bias = encoder.at("audio_tower.proj2.bias").to_vector<float>();
        const std::int64_t inputs = encoder.at("audio_tower.proj2.weight").shape(1);
        std::fill(projection.begin(), projection.begin() + inputs, 0.0f);
        bias[0] = 0.0f;
        map.insert_or_assign("audio_tower.proj2.weight",
                             array(projection, encoder.at("audio_tower.proj2.weight").shape()));
        map.insert_or_assign("audio_tower.proj2.bias",
                             array(bias, encoder.at("audio_tower.proj2.bias").shape()));
    }
    const array weights = tensor::astype(array(table, {config.vocabSize, width}), tensor::bfloat16);
    auto [packed, scales, biases] = tensor::quantize(weights, static_cast<int>(config.groupSize),
                                                     static_cast<int>(config.bits));
    map.insert_or_assign("model.embed_tokens.weight", packed);
    map.insert_or_assign("model.embed_tokens.scales", scales);
    map.insert_or_assign("model.embed_tokens.biases", biases);
    return map;
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary);
    out << text;
}

} // namespace

const TensorMap& craftedDecoderCheckpoint() {
    static std::once_flag once;
    static TensorMap map;
    std::call_once(once, [] { map = buildCraftedCheckpoint(false); });
    return map;
}

const TensorMap& repeatingDecoderCheckpoint() {
    static std::once_flag once;
    static TensorMap map;
    std::call_once(once, [] { map = buildCraftedCheckpoint(true); });
    return map;
}

TensorMap listeningDecoderCheckpoint(float gain) {
    return buildCraftedCheckpoint(false, gain);
}

void writeTinyModelFolder(const std::filesystem::path& folder, const TensorMap& decoder) {
    TensorMap all = tinyEncoderCheckpoint(tinyModelEncoderConfig());
    for (const auto& [key, value] : decoder)
        all.insert_or_assign(key, value);
    tensor::save_safetensors((folder / "model.safetensors").string(), all);
    writeText(
        folder / "vocab.json",
        R"({"Hello": 100, "\u0120world": 101, "\u010a": 198, "language": 200, "\u0120en": 201,)"
        R"( "<|endoftext|>": 151643, "<|im_start|>": 151644, "<|im_end|>": 151645,)"
        R"( "<|audio_start|>": 151669, "<|audio_end|>": 151670, "<|audio_pad|>": 151676,)"
        R"( "<asr_text>": 151704})");
    writeText(folder / "merges.txt", "#version: 0.2\nH e\nHe l\nHel l\nHell o\n\xC4\xA0 "
                                     "w\n\xC4\xA0w o\n\xC4\xA0wo r\n\xC4\xA0wor l\n"
                                     "\xC4\xA0worl d\nl a\nla n\nlan g\nlang u\nlangu a\nlangua "
                                     "g\nlanguag e\n\xC4\xA0 e\n\xC4\xA0"
                                     "e n\n");
}

std::vector<float> syntheticAudio(std::size_t count, std::uint32_t seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<float> noise(0.0f, 0.01f);
    std::vector<float> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        const double t = static_cast<double>(i) / 16000.0;
        samples[i] = static_cast<float>(0.3 * std::sin(2.0 * M_PI * (200.0 + 400.0 * t) * t)) +
                     noise(generator);
    }
    return samples;
}

} // namespace vell::testing

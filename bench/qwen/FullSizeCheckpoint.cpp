#include "bench/qwen/FullSizeCheckpoint.hpp"

#include "VellQwenRuntime/Decoding/ASRModelSize.hpp"
#include "VellTensor/Core/ThreadPool.hpp"
#include "VellTensor/IO/Safetensors.hpp"

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <unordered_map>

namespace vell::bench {

namespace {

namespace t = vell::tensor;
using TensorMap = std::unordered_map<std::string, t::array>;

// Bumped whenever the written layout or values change, so a stale cached folder is not reused.
constexpr const char* kLayoutVersion = "v1";

std::uint64_t mix(std::uint64_t z) {
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

// Element i of stream `seed`: the same values whatever the thread split.
std::uint64_t randomWord(std::uint64_t seed, std::int64_t i) {
    return mix(seed * 0x9E3779B97F4A7C15ULL +
               static_cast<std::uint64_t>(i) * 0xD1B54A32D192ED03ULL);
}

class Writer {
public:
    TensorMap tensors;

    // Uniform in [-spread, spread), stored as bfloat16.
    void uniform(const std::string& key, const t::Shape& shape, float spread) {
        t::array a = t::array::empty(shape, t::bfloat16);
        auto* out = a.data<t::bfloat16_t>();
        const std::uint64_t seed = ++seed_;
        t::parallel_for(a.size(), 1 << 16, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i) {
                const float unit = static_cast<float>(randomWord(seed, i) >> 40) * 0x1.0p-24f;
                out[i] = t::to_bfloat16(spread * (2.0f * unit - 1.0f));
            }
        });
        tensors.insert_or_assign(key, a);
    }

    void constant(const std::string& key, const t::Shape& shape, float value) {
        t::array a = t::array::empty(shape, t::bfloat16);
        auto* out = a.data<t::bfloat16_t>();
        std::fill(out, out + a.size(), t::to_bfloat16(value));
        tensors.insert_or_assign(key, a);
    }

    // A quantised matrix [rows, in] with random levels: value = scale · q + bias spans
    // [-spread, spread].
    void quantized(const std::string& prefix, std::int64_t rows, std::int64_t in,
                   const TextDecoderConfig& c, float spread) {
        t::array packed = t::array::empty({rows, in * c.bits / 32}, t::uint32);
        auto* words = packed.data<std::uint32_t>();
        const std::uint64_t seed = ++seed_;
        t::parallel_for(packed.size(), 1 << 16, [&](std::int64_t begin, std::int64_t end) {
            for (std::int64_t i = begin; i < end; ++i)
                words[i] = static_cast<std::uint32_t>(randomWord(seed, i));
        });
        tensors.insert_or_assign(prefix + ".weight", packed);
        const float levels = static_cast<float>((1 << c.bits) - 1);
        constant(prefix + ".scales", {rows, in / c.groupSize}, 2.0f * spread / levels);
        constant(prefix + ".biases", {rows, in / c.groupSize}, -spread);
    }

    // Plain linear layer [out, in] with a bias.
    void linear(const std::string& prefix, std::int64_t out, std::int64_t in, bool bias = true) {
        uniform(prefix + ".weight", {out, in}, std::sqrt(3.0f / static_cast<float>(in)));
        if (bias)
            uniform(prefix + ".bias", {out}, 0.02f);
    }

    void layerNorm(const std::string& prefix, std::int64_t width) {
        constant(prefix + ".weight", {width}, 1.0f);
        constant(prefix + ".bias", {width}, 0.0f);
    }

private:
    std::uint64_t seed_ = 0;
};

void writeAudioTower(Writer& w, const Qwen3AudioEncoderConfig& c) {
    const std::string p = "audio_tower.";
    const std::int64_t ch = c.downsampleHiddenSize;
    w.uniform(p + "conv2d1.weight", {ch, 3, 3, 1}, std::sqrt(3.0f / 9.0f));
    w.uniform(p + "conv2d1.bias", {ch}, 0.02f);
    for (const char* conv : {"conv2d2", "conv2d3"}) {
        w.uniform(p + conv + ".weight", {ch, 3, 3, ch},
                  std::sqrt(3.0f / static_cast<float>(9 * ch)));
        w.uniform(p + conv + ".bias", {ch}, 0.02f);
    }
    w.linear(p + "conv_out", c.dModel, c.convOutInputDim, false);
    w.layerNorm(p + "ln_post", c.dModel);
    w.linear(p + "proj1", c.dModel, c.dModel);
    w.linear(p + "proj2", c.outputDim, c.dModel);
    for (std::int64_t i = 0; i < c.encoderLayers; ++i) {
        const std::string l = p + "layers." + std::to_string(i) + ".";
        for (const char* proj : {"q_proj", "k_proj", "v_proj", "out_proj"}) {
            w.linear(l + "self_attn." + proj, c.dModel, c.dModel);
        }
        w.layerNorm(l + "self_attn_layer_norm", c.dModel);
        w.layerNorm(l + "final_layer_norm", c.dModel);
        w.linear(l + "fc1", c.encoderFFNDim, c.dModel);
        w.linear(l + "fc2", c.dModel, c.encoderFFNDim);
    }
}

void writeTextDecoder(Writer& w, const TextDecoderConfig& c) {
    const auto spread = [](std::int64_t in) { return std::sqrt(3.0f / static_cast<float>(in)); };
    w.quantized("model.embed_tokens", c.vocabSize, c.hiddenSize, c, 1.0f);
    w.constant("model.norm.weight", {c.hiddenSize}, 1.0f);
    const std::int64_t q = c.numHeads * c.headDim;
    const std::int64_t kv = c.numKVHeads * c.headDim;
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        const std::string l = "model.layers." + std::to_string(i);
        w.quantized(l + ".self_attn.q_proj", q, c.hiddenSize, c, spread(c.hiddenSize));
        w.quantized(l + ".self_attn.k_proj", kv, c.hiddenSize, c, spread(c.hiddenSize));
        w.quantized(l + ".self_attn.v_proj", kv, c.hiddenSize, c, spread(c.hiddenSize));
        w.quantized(l + ".self_attn.o_proj", c.hiddenSize, q, c, spread(q));
        w.constant(l + ".self_attn.q_norm.weight", {c.headDim}, 1.0f);
        w.constant(l + ".self_attn.k_norm.weight", {c.headDim}, 1.0f);
        w.constant(l + ".input_layernorm.weight", {c.hiddenSize}, 1.0f);
        w.constant(l + ".post_attention_layernorm.weight", {c.hiddenSize}, 1.0f);
        w.quantized(l + ".mlp.gate_proj", c.intermediateSize, c.hiddenSize, c,
                    spread(c.hiddenSize));
        w.quantized(l + ".mlp.up_proj", c.intermediateSize, c.hiddenSize, c, spread(c.hiddenSize));
        w.quantized(l + ".mlp.down_proj", c.hiddenSize, c.intermediateSize, c,
                    spread(c.intermediateSize));
    }
}

void writeText(const std::filesystem::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out.flush())
        throw std::runtime_error("cannot write " + file.string());
}

// The special tokens the prompt uses and a few words: enough for the loader and the prompt's
// language text; generated ids outside it decode to nothing, which costs the same.
void writeTokenizer(const std::filesystem::path& folder) {
    writeText(
        folder / "vocab.json",
        R"({"language": 11528, "\u0120en": 662, "\u010a": 198, "system": 8948, "user": 872,)"
        R"( "assistant": 77091, "<|endoftext|>": 151643, "<|im_start|>": 151644, "<|im_end|>": 151645,)"
        R"( "<|audio_start|>": 151669, "<|audio_end|>": 151670, "<|audio_pad|>": 151676,)"
        R"( "<asr_text>": 151704})");
    writeText(folder / "merges.txt", "#version: 0.2\nl a\nla n\nlan g\nlang u\nlangu a\nlangua "
                                     "g\nlanguag e\n\xC4\xA0 e\n\xC4\xA0"
                                     "e n\n");
}

} // namespace

FullSizeCheckpoint fullSizeCheckpoint(const std::string& modelID) {
    FullSizeCheckpoint result;
    result.modelID = modelID;
    result.folder = std::filesystem::temp_directory_path() / "vell-qwen-bench" /
                    (modelID + "-random-" + kLayoutVersion);
    // model.safetensors is replaced atomically and written last: its presence means the folder
    // is complete.
    if (std::filesystem::exists(result.folder / "model.safetensors"))
        return result;
    const auto begin = std::chrono::steady_clock::now();
    std::filesystem::create_directories(result.folder);
    writeTokenizer(result.folder);
    const ASRModelSize size = ASRModelSize::detect(modelID);
    {
        Writer writer;
        writeAudioTower(writer, size.audioConfig());
        writeTextDecoder(writer, size.textConfig(ASRModelSize::detectBits(modelID)));
        t::save_safetensors((result.folder / "model.safetensors").string(), writer.tensors);
    }
    result.written = true;
    result.writeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result;
}

FullSizeCheckpoint fullSizeLanguageModel(const std::string& name, const TextDecoderConfig& c) {
    FullSizeCheckpoint result;
    result.modelID = name;
    result.folder = std::filesystem::temp_directory_path() / "vell-language-bench" /
                    (name + "-random-" + kLayoutVersion);
    if (std::filesystem::exists(result.folder / "model.safetensors"))
        return result;
    const auto begin = std::chrono::steady_clock::now();
    std::filesystem::create_directories(result.folder);
    writeText(result.folder / "config.json",
              "{\"model_type\": \"qwen3\", \"vocab_size\": " + std::to_string(c.vocabSize) +
                  ", \"hidden_size\": " + std::to_string(c.hiddenSize) +
                  ", \"num_hidden_layers\": " + std::to_string(c.numLayers) +
                  ", \"num_attention_heads\": " + std::to_string(c.numHeads) +
                  ", \"num_key_value_heads\": " + std::to_string(c.numKVHeads) +
                  ", \"head_dim\": " + std::to_string(c.headDim) +
                  ", \"intermediate_size\": " + std::to_string(c.intermediateSize) +
                  ", \"max_position_embeddings\": 40960, \"rms_norm_eps\": 1e-06" +
                  ", \"rope_theta\": 1000000, \"tie_word_embeddings\": true" +
                  ", \"eos_token_id\": 151645, \"quantization\": {\"group_size\": " +
                  std::to_string(c.groupSize) + ", \"bits\": " + std::to_string(c.bits) + "}}");
    {
        Writer writer;
        writeTextDecoder(writer, c);
        t::save_safetensors((result.folder / "model.safetensors").string(), writer.tensors);
    }
    result.written = true;
    result.writeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    return result;
}

} // namespace vell::bench

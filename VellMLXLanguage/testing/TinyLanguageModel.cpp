#include "VellMLXLanguage/testing/TinyLanguageModel.hpp"

#include "VellQwenRuntime/Tokenizer/ByteLevelAlphabet.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <nlohmann/json.hpp>

#include <cmath>
#include <fstream>

namespace vell::testing {

using tensor::array;

namespace {

TextDecoderConfig decoderConfig(const TinyLanguageModelOptions& options) {
    TextDecoderConfig config = tinyDecoderConfig(options.layers);
    config.vocabSize = options.vocabSize;
    config.bits = 4;
    return config;
}

using Matrix = std::vector<float>; // row-major

Matrix dequantized(const TensorMap& weights, const std::string& prefix, int bits) {
    const array w =
        tensor::dequantize(weights.at(prefix + ".weight"), weights.at(prefix + ".scales"),
                           weights.at(prefix + ".biases"), 64, bits);
    return tensor::astype(w, tensor::float32).to_vector<float>();
}

std::vector<float> values(const TensorMap& weights, const std::string& key) {
    return tensor::astype(weights.at(key), tensor::float32).to_vector<float>();
}

// y = W x for W [rows, x.size()].
std::vector<float> times(const Matrix& w, const std::vector<float>& x) {
    const std::size_t in = x.size();
    std::vector<float> y(w.size() / in, 0.0f);
    for (std::size_t r = 0; r < y.size(); ++r) {
        double sum = 0;
        for (std::size_t c = 0; c < in; ++c) {
            sum += double(w[r * in + c]) * x[c];
        }
        y[r] = static_cast<float>(sum);
    }
    return y;
}

void rmsNorm(float* x, std::size_t n, const std::vector<float>& weight, float eps) {
    double squares = 0;
    for (std::size_t i = 0; i < n; ++i) {
        squares += double(x[i]) * x[i];
    }
    const auto scale = static_cast<float>(1.0 / std::sqrt(squares / double(n) + eps));
    for (std::size_t i = 0; i < n; ++i) {
        x[i] = x[i] * scale * weight[i];
    }
}

void rotate(float* head, std::size_t d, std::size_t position, float base) {
    const std::size_t half = d / 2;
    for (std::size_t j = 0; j < half; ++j) {
        const double angle =
            double(position) * std::pow(double(base), -2.0 * double(j) / double(d));
        const float a = head[j], b = head[j + half];
        head[j] = static_cast<float>(a * std::cos(angle) - b * std::sin(angle));
        head[j + half] = static_cast<float>(a * std::sin(angle) + b * std::cos(angle));
    }
}

} // namespace

TensorMap writeTinyLanguageModel(const std::filesystem::path& folder,
                                 const TinyLanguageModelOptions& options) {
    const TextDecoderConfig c = decoderConfig(options);
    // float32 scales keep the whole pass in float32, so it can be compared with the reference
    // closely.
    TensorMap weights = tinyDecoderCheckpoint(c, tensor::float32);
    if (!options.tiedEmbeddings) {
        auto [packed, scales, biases] =
            tensor::quantize(randomTensor({c.vocabSize, c.hiddenSize}, 7, -0.5f, 0.5f), 64, 4);
        weights["lm_head.weight"] = packed;
        weights["lm_head.scales"] = scales;
        weights["lm_head.biases"] = biases;
    }
    const bool miniCPM = options.modelType == "minicpm";
    if (miniCPM) {
        for (std::int64_t i = 0; i < c.numLayers; ++i) {
            const std::string p = "model.layers." + std::to_string(i) + ".self_attn.";
            weights.erase(p + "q_norm.weight");
            weights.erase(p + "k_norm.weight");
        }
    }
    std::filesystem::create_directories(folder);
    tensor::save_safetensors((folder / "model.safetensors").string(), weights);
    nlohmann::json config = {
        {"model_type", options.modelType},
        {"architectures", {"Qwen3ForCausalLM"}},
        {"vocab_size", c.vocabSize},
        {"hidden_size", c.hiddenSize},
        {"num_hidden_layers", c.numLayers},
        {"num_attention_heads", c.numHeads},
        {"num_key_value_heads", c.numKVHeads},
        {"head_dim", c.headDim},
        {"intermediate_size", c.intermediateSize},
        {"max_position_embeddings", 4096},
        {"rms_norm_eps", c.rmsNormEps},
        {"rope_theta", c.ropeTheta},
        {"tie_word_embeddings", options.tiedEmbeddings},
        {"eos_token_id", {3, 4}},
        {"quantization", {{"group_size", 64}, {"bits", 4}}},
    };
    if (miniCPM) {
        config["scale_emb"] = options.scaleEmbedding;
        config["scale_depth"] = options.scaleDepth;
        config["dim_model_base"] = options.dimModelBase;
    }
    std::ofstream(folder / "config.json") << config.dump(2);
    return weights;
}

namespace {

void writeTokenizerFiles(const std::filesystem::path& folder, const std::string& chatTemplate) {
    nlohmann::json vocab = nlohmann::json::object();
    const auto& alphabet = ByteLevelAlphabet::shared();
    for (int byte = 0; byte < 256; ++byte) {
        vocab[alphabet.byteToUnicode[static_cast<std::size_t>(byte)]] = byte;
    }
    const nlohmann::json tokenizer = {
        {"pre_tokenizer", {{"type", "ByteLevel"}, {"add_prefix_space", false}}},
        {"model", {{"type", "BPE"}, {"vocab", vocab}, {"merges", nlohmann::json::array()}}},
        {"added_tokens",
         {{{"id", 256}, {"content", "<|im_start|>"}, {"special", true}},
          {{"id", 257}, {"content", "<|im_end|>"}, {"special", true}}}},
        {"decoder", {{"type", "ByteLevel"}}},
    };
    const nlohmann::json config = {{"eos_token", "<|im_end|>"}, {"chat_template", chatTemplate}};
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "tokenizer.json") << tokenizer.dump();
    std::ofstream(folder / "tokenizer_config.json") << config.dump();
}

} // namespace

void writeTinyTokenizer(const std::filesystem::path& folder) {
    writeTokenizerFiles(
        folder,
        "{% for m in messages %}<|im_start|>{{ m.role }}\n{{ m.content }}<|im_end|>\n{% endfor %}"
        "{% if add_generation_prompt %}<|im_start|>assistant\n{% endif %}");
}

void writeTinyToolTokenizer(const std::filesystem::path& folder) {
    writeTokenizerFiles(
        folder,
        "<|im_start|>system\n{{ messages[0].content }}{% if tools %}\n{% for t in tools %}"
        "{{ t | tojson }}\n{% endfor %}{% endif %}<|im_end|>\n"
        "{% for m in messages[1:] %}<|im_start|>{{ m.role }}\n"
        "{% if m.reasoning_content is defined %}<think>{{ m.reasoning_content }}</think>{% endif %}"
        "{{ m.content }}<|im_end|>\n{% endfor %}"
        "{% if add_generation_prompt %}<|im_start|>assistant\n"
        "{% if not enable_thinking %}<think></think>{% endif %}{% endif %}");
}

std::vector<std::vector<float>> referenceLogits(const TensorMap& weights,
                                                const TinyLanguageModelOptions& options,
                                                const std::vector<std::int32_t>& tokens) {
    const TextDecoderConfig c = decoderConfig(options);
    const auto hidden = static_cast<std::size_t>(c.hiddenSize);
    const auto d = static_cast<std::size_t>(c.headDim);
    const auto heads = static_cast<std::size_t>(c.numHeads);
    const auto kvHeads = static_cast<std::size_t>(c.numKVHeads);
    const Matrix table = dequantized(weights, "model.embed_tokens", 4);
    const Matrix head = options.tiedEmbeddings ? table : dequantized(weights, "lm_head", 4);
    const bool miniCPM = options.modelType == "minicpm";
    const float embeddingScale = miniCPM ? options.scaleEmbedding : 1.0f;
    const float residualScale =
        miniCPM ? options.scaleDepth / std::sqrt(static_cast<float>(c.numLayers)) : 1.0f;
    const float logitScale =
        miniCPM ? static_cast<float>(options.dimModelBase) / static_cast<float>(c.hiddenSize)
                : 1.0f;

    struct Layer {
        Matrix q, k, v, o, gate, up, down;
        std::vector<float> qNorm, kNorm, inputNorm, postNorm;
    };
    std::vector<Layer> layers;
    for (std::int64_t i = 0; i < c.numLayers; ++i) {
        const std::string p = "model.layers." + std::to_string(i);
        layers.push_back(
            {dequantized(weights, p + ".self_attn.q_proj", 4),
             dequantized(weights, p + ".self_attn.k_proj", 4),
             dequantized(weights, p + ".self_attn.v_proj", 4),
             dequantized(weights, p + ".self_attn.o_proj", 4),
             dequantized(weights, p + ".mlp.gate_proj", 4),
             dequantized(weights, p + ".mlp.up_proj", 4),
             dequantized(weights, p + ".mlp.down_proj", 4),
             miniCPM ? std::vector<float>() : values(weights, p + ".self_attn.q_norm.weight"),
             miniCPM ? std::vector<float>() : values(weights, p + ".self_attn.k_norm.weight"),
             values(weights, p + ".input_layernorm.weight"),
             values(weights, p + ".post_attention_layernorm.weight")});
    }
    const std::vector<float> finalNorm = values(weights, "model.norm.weight");

    // keys[layer][position] and values, each kvHeads · d.
    std::vector<std::vector<std::vector<float>>> keys(layers.size()), vals(layers.size());
    std::vector<std::vector<float>> logits;
    for (std::size_t position = 0; position < tokens.size(); ++position) {
        const auto row = static_cast<std::size_t>(tokens[position]);
        std::vector<float> x(table.begin() + static_cast<std::ptrdiff_t>(row * hidden),
                             table.begin() + static_cast<std::ptrdiff_t>((row + 1) * hidden));
        for (float& value : x) {
            value *= embeddingScale;
        }
        for (std::size_t l = 0; l < layers.size(); ++l) {
            const Layer& layer = layers[l];
            std::vector<float> h = x;
            rmsNorm(h.data(), hidden, layer.inputNorm, c.rmsNormEps);
            std::vector<float> q = times(layer.q, h), k = times(layer.k, h), v = times(layer.v, h);
            for (std::size_t i = 0; i < heads; ++i) {
                if (!miniCPM) {
                    rmsNorm(q.data() + i * d, d, layer.qNorm, c.rmsNormEps);
                }
                rotate(q.data() + i * d, d, position, c.ropeTheta);
            }
            for (std::size_t i = 0; i < kvHeads; ++i) {
                if (!miniCPM) {
                    rmsNorm(k.data() + i * d, d, layer.kNorm, c.rmsNormEps);
                }
                rotate(k.data() + i * d, d, position, c.ropeTheta);
            }
            keys[l].push_back(k);
            vals[l].push_back(v);
            std::vector<float> attended(heads * d, 0.0f);
            for (std::size_t i = 0; i < heads; ++i) {
                const std::size_t g = i / (heads / kvHeads);
                std::vector<double> scores;
                double largest = -1e300;
                for (std::size_t j = 0; j <= position; ++j) {
                    double dot = 0;
                    for (std::size_t e = 0; e < d; ++e) {
                        dot += double(q[i * d + e]) * keys[l][j][g * d + e];
                    }
                    scores.push_back(dot / std::sqrt(double(d)));
                    largest = std::max(largest, scores.back());
                }
                double sum = 0;
                for (double& s : scores) {
                    s = std::exp(s - largest);
                    sum += s;
                }
                for (std::size_t j = 0; j <= position; ++j) {
                    for (std::size_t e = 0; e < d; ++e) {
                        attended[i * d + e] +=
                            static_cast<float>(scores[j] / sum * vals[l][j][g * d + e]);
                    }
                }
            }
            const std::vector<float> out = times(layer.o, attended);
            for (std::size_t e = 0; e < hidden; ++e) {
                x[e] += out[e] * residualScale;
            }
            h = x;
            rmsNorm(h.data(), hidden, layer.postNorm, c.rmsNormEps);
            std::vector<float> gate = times(layer.gate, h);
            const std::vector<float> up = times(layer.up, h);
            for (std::size_t e = 0; e < gate.size(); ++e) {
                gate[e] = gate[e] / (1.0f + std::exp(-gate[e])) * up[e];
            }
            const std::vector<float> down = times(layer.down, gate);
            for (std::size_t e = 0; e < hidden; ++e) {
                x[e] += down[e] * residualScale;
            }
        }
        rmsNorm(x.data(), hidden, finalNorm, c.rmsNormEps);
        for (float& value : x) {
            value *= logitScale;
        }
        logits.push_back(times(head, x));
    }
    return logits;
}

namespace {

constexpr std::int64_t liquidLayers = 3, liquidHidden = 64, liquidFF = 128, liquidKernel = 3;
constexpr std::int64_t liquidHeads = 4, liquidKVHeads = 2, liquidHeadDim = 16;

bool liquidAttends(std::int64_t layer) {
    return layer == 1;
}

void addQuantized(TensorMap& map, const std::string& prefix, std::int64_t rows, std::int64_t in,
                  std::uint32_t seed, float range) {
    auto [packed, scales, biases] =
        tensor::quantize(randomTensor({rows, in}, seed, -range, range), 64, 4);
    map[prefix + ".weight"] = packed;
    map[prefix + ".scales"] = scales;
    map[prefix + ".biases"] = biases;
}

} // namespace

TensorMap writeTinyLiquidModel(const std::filesystem::path& folder,
                               const TinyLanguageModelOptions& options) {
    TensorMap map;
    std::uint32_t seed = 500;
    const std::int64_t h = liquidHidden;
    addQuantized(map, "model.embed_tokens", options.vocabSize, h, seed++, 1.0f);
    map["model.embedding_norm.weight"] = randomTensor({h}, seed++, 0.5f, 1.5f);
    for (std::int64_t i = 0; i < liquidLayers; ++i) {
        const std::string p = "model.layers." + std::to_string(i);
        if (liquidAttends(i)) {
            addQuantized(map, p + ".self_attn.q_proj", liquidHeads * liquidHeadDim, h, seed++,
                         0.3f);
            addQuantized(map, p + ".self_attn.k_proj", liquidKVHeads * liquidHeadDim, h, seed++,
                         0.3f);
            addQuantized(map, p + ".self_attn.v_proj", liquidKVHeads * liquidHeadDim, h, seed++,
                         0.3f);
            addQuantized(map, p + ".self_attn.out_proj", h, liquidHeads * liquidHeadDim, seed++,
                         0.3f);
            map[p + ".self_attn.q_layernorm.weight"] =
                randomTensor({liquidHeadDim}, seed++, 0.5f, 1.5f);
            map[p + ".self_attn.k_layernorm.weight"] =
                randomTensor({liquidHeadDim}, seed++, 0.5f, 1.5f);
        } else {
            addQuantized(map, p + ".conv.in_proj", 3 * h, h, seed++, 0.3f);
            addQuantized(map, p + ".conv.out_proj", h, h, seed++, 0.3f);
            map[p + ".conv.conv.weight"] = randomTensor({h, liquidKernel, 1}, seed++, -0.6f, 0.6f);
        }
        addQuantized(map, p + ".feed_forward.w1", liquidFF, h, seed++, 0.3f);
        addQuantized(map, p + ".feed_forward.w3", liquidFF, h, seed++, 0.3f);
        addQuantized(map, p + ".feed_forward.w2", h, liquidFF, seed++, 0.3f);
        map[p + ".operator_norm.weight"] = randomTensor({h}, seed++, 0.5f, 1.5f);
        map[p + ".ffn_norm.weight"] = randomTensor({h}, seed++, 0.5f, 1.5f);
    }
    std::filesystem::create_directories(folder);
    tensor::save_safetensors((folder / "model.safetensors").string(), map);
    const nlohmann::json config = {
        {"model_type", "lfm2"},
        {"vocab_size", options.vocabSize},
        {"hidden_size", h},
        {"num_hidden_layers", liquidLayers},
        {"num_attention_heads", liquidHeads},
        {"num_key_value_heads", liquidKVHeads},
        {"block_ff_dim", 192}, // 2/3 of it, rounded up to 128, is 128
        {"block_multiple_of", 128},
        {"block_auto_adjust_ff_dim", true},
        {"conv_L_cache", liquidKernel},
        {"layer_types", {"conv", "full_attention", "conv"}},
        {"norm_eps", 1e-5},
        {"rope_theta", 1000000.0},
        {"tie_embedding", true},
        {"max_position_embeddings", 4096},
        {"eos_token_id", 7},
        {"quantization", {{"group_size", 64}, {"bits", 4}}},
    };
    std::ofstream(folder / "config.json") << config.dump(2);
    return map;
}

std::vector<std::vector<float>> referenceLiquidLogits(const TensorMap& weights,
                                                      const TinyLanguageModelOptions&,
                                                      const std::vector<std::int32_t>& tokens) {
    const auto hidden = static_cast<std::size_t>(liquidHidden);
    const auto d = static_cast<std::size_t>(liquidHeadDim);
    const auto heads = static_cast<std::size_t>(liquidHeads);
    const auto kvHeads = static_cast<std::size_t>(liquidKVHeads);
    const auto k = static_cast<std::size_t>(liquidKernel);
    const float eps = 1e-5f;
    const Matrix table = dequantized(weights, "model.embed_tokens", 4);
    // Per layer: the B·x inputs of every position (convolutions) or keys and values (attention).
    std::vector<std::vector<std::vector<float>>> inputs(liquidLayers), keys(liquidLayers),
        vals(liquidLayers);
    std::vector<std::vector<float>> logits;
    for (std::size_t position = 0; position < tokens.size(); ++position) {
        const auto row = static_cast<std::size_t>(tokens[position]);
        std::vector<float> x(table.begin() + static_cast<std::ptrdiff_t>(row * hidden),
                             table.begin() + static_cast<std::ptrdiff_t>((row + 1) * hidden));
        for (std::int64_t l = 0; l < liquidLayers; ++l) {
            const std::string p = "model.layers." + std::to_string(l);
            std::vector<float> h = x;
            rmsNorm(h.data(), hidden, values(weights, p + ".operator_norm.weight"), eps);
            std::vector<float> mixed;
            if (liquidAttends(l)) {
                const std::string a = p + ".self_attn.";
                std::vector<float> q = times(dequantized(weights, a + "q_proj", 4), h);
                std::vector<float> key = times(dequantized(weights, a + "k_proj", 4), h);
                const std::vector<float> v = times(dequantized(weights, a + "v_proj", 4), h);
                const auto qNorm = values(weights, a + "q_layernorm.weight");
                const auto kNorm = values(weights, a + "k_layernorm.weight");
                for (std::size_t i = 0; i < heads; ++i) {
                    rmsNorm(q.data() + i * d, d, qNorm, eps);
                    rotate(q.data() + i * d, d, position, 1000000.0f);
                }
                for (std::size_t i = 0; i < kvHeads; ++i) {
                    rmsNorm(key.data() + i * d, d, kNorm, eps);
                    rotate(key.data() + i * d, d, position, 1000000.0f);
                }
                keys[static_cast<std::size_t>(l)].push_back(key);
                vals[static_cast<std::size_t>(l)].push_back(v);
                std::vector<float> attended(heads * d, 0.0f);
                for (std::size_t i = 0; i < heads; ++i) {
                    const std::size_t g = i / (heads / kvHeads);
                    std::vector<double> scores;
                    double largest = -1e300;
                    for (std::size_t j = 0; j <= position; ++j) {
                        double dot = 0;
                        for (std::size_t e = 0; e < d; ++e) {
                            dot += double(q[i * d + e]) *
                                   keys[static_cast<std::size_t>(l)][j][g * d + e];
                        }
                        scores.push_back(dot / std::sqrt(double(d)));
                        largest = std::max(largest, scores.back());
                    }
                    double sum = 0;
                    for (double& s : scores) {
                        s = std::exp(s - largest);
                        sum += s;
                    }
                    for (std::size_t j = 0; j <= position; ++j) {
                        for (std::size_t e = 0; e < d; ++e) {
                            attended[i * d + e] += static_cast<float>(
                                scores[j] / sum * vals[static_cast<std::size_t>(l)][j][g * d + e]);
                        }
                    }
                }
                mixed = times(dequantized(weights, a + "out_proj", 4), attended);
            } else {
                const std::vector<float> bcx =
                    times(dequantized(weights, p + ".conv.in_proj", 4), h);
                std::vector<float> bx(hidden);
                for (std::size_t j = 0; j < hidden; ++j) {
                    bx[j] = bcx[j] * bcx[2 * hidden + j];
                }
                auto& history = inputs[static_cast<std::size_t>(l)];
                history.push_back(bx);
                const auto w = values(weights, p + ".conv.conv.weight");
                std::vector<float> gated(hidden);
                for (std::size_t j = 0; j < hidden; ++j) {
                    double sum = 0;
                    for (std::size_t i = 0; i < k; ++i) {
                        // Tap i reads the input k − 1 − i positions back (zero before the start).
                        const std::size_t back = k - 1 - i;
                        if (back <= position) {
                            sum += double(w[j * k + i]) * history[position - back][j];
                        }
                    }
                    gated[j] = static_cast<float>(bcx[hidden + j] * sum);
                }
                mixed = times(dequantized(weights, p + ".conv.out_proj", 4), gated);
            }
            for (std::size_t e = 0; e < hidden; ++e) {
                x[e] += mixed[e];
            }
            h = x;
            rmsNorm(h.data(), hidden, values(weights, p + ".ffn_norm.weight"), eps);
            std::vector<float> gate = times(dequantized(weights, p + ".feed_forward.w1", 4), h);
            const std::vector<float> up = times(dequantized(weights, p + ".feed_forward.w3", 4), h);
            for (std::size_t e = 0; e < gate.size(); ++e) {
                gate[e] = gate[e] / (1.0f + std::exp(-gate[e])) * up[e];
            }
            const std::vector<float> down =
                times(dequantized(weights, p + ".feed_forward.w2", 4), gate);
            for (std::size_t e = 0; e < hidden; ++e) {
                x[e] += down[e];
            }
        }
        rmsNorm(x.data(), hidden, values(weights, "model.embedding_norm.weight"), eps);
        logits.push_back(times(table, x));
    }
    return logits;
}

} // namespace vell::testing

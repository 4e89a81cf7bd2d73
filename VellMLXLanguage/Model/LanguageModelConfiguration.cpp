#include "VellMLXLanguage/Model/LanguageModelConfiguration.hpp"

#include "VellMLXLanguage/Model/LanguageModelError.hpp"

#include <nlohmann/json.hpp>

#include <fstream>

namespace vell {

namespace {

const nlohmann::json* find(const nlohmann::json& json, const char* key) {
    const auto it = json.find(key);
    return it == json.end() || it->is_null() ? nullptr : &*it;
}

std::int64_t positive(const nlohmann::json& json, const char* key) {
    const auto* value = find(json, key);
    if (value == nullptr || !value->is_number_integer() || value->get<std::int64_t>() <= 0) {
        throw LanguageModelError(std::string("config.json: \"") + key +
                                 "\" must be a positive integer");
    }
    return value->get<std::int64_t>();
}

template <class T> T optionalNumber(const nlohmann::json& json, const char* key, T fallback) {
    const auto* value = find(json, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_number()) {
        throw LanguageModelError(std::string("config.json: \"") + key + "\" must be a number");
    }
    return value->get<T>();
}

std::set<std::int32_t> eosIds(const nlohmann::json& json) {
    std::set<std::int32_t> ids;
    const auto* value = find(json, "eos_token_id");
    if (value == nullptr) {
        return ids;
    }
    const auto add = [&](const nlohmann::json& id) {
        if (!id.is_number_integer()) {
            throw LanguageModelError("config.json: \"eos_token_id\" must hold integers");
        }
        ids.insert(id.get<std::int32_t>());
    };
    if (value->is_array()) {
        for (const auto& id : *value) {
            add(id);
        }
    } else {
        add(*value);
    }
    return ids;
}

void readQuantization(const nlohmann::json& json, LanguageModelConfiguration& c) {
    const auto* quantization = find(json, "quantization");
    if (quantization == nullptr) {
        quantization = find(json, "quantization_config");
    }
    if (quantization == nullptr || !quantization->is_object()) {
        throw LanguageModelError("config.json: the model is not quantised (\"quantization\")");
    }
    c.groupSize = positive(*quantization, "group_size");
    c.bits = positive(*quantization, "bits");
}

// The Liquid model's own key names: "norm_eps", "tie_embedding", "conv_L_cache", the layer
// kinds in "layer_types" (or the attention layers in "full_attn_idxs") and the feed-forward
// width derived from "block_ff_dim".
LanguageModelConfiguration liquid(const nlohmann::json& json, LanguageModelConfiguration c) {
    c.vocabSize = positive(json, "vocab_size");
    c.hiddenSize = positive(json, "hidden_size");
    c.numLayers = positive(json, "num_hidden_layers");
    c.numHeads = positive(json, "num_attention_heads");
    c.numKVHeads =
        find(json, "num_key_value_heads") ? positive(json, "num_key_value_heads") : c.numHeads;
    c.headDim = c.hiddenSize / c.numHeads;
    c.maxPositionEmbeddings = optionalNumber<std::int64_t>(json, "max_position_embeddings", 0);
    c.rmsNormEps = optionalNumber<float>(json, "norm_eps", 1e-5f);
    c.ropeTheta = optionalNumber<float>(json, "rope_theta", 1000000.0f);
    const auto* tie = find(json, "tie_embedding");
    if (tie == nullptr) {
        tie = find(json, "tie_word_embeddings");
    }
    c.tieWordEmbeddings = tie == nullptr || (tie->is_boolean() && tie->get<bool>());
    c.convolutionKernel = find(json, "conv_L_cache") ? positive(json, "conv_L_cache") : 3;
    c.attentionLayers.assign(static_cast<std::size_t>(c.numLayers), false);
    if (const auto* types = find(json, "layer_types"); types && types->is_array()) {
        if (types->size() != c.attentionLayers.size()) {
            throw LanguageModelError("config.json: \"layer_types\" must name every layer");
        }
        for (std::size_t i = 0; i < types->size(); ++i) {
            c.attentionLayers[i] = (*types)[i] == "full_attention";
        }
    } else if (const auto* indices = find(json, "full_attn_idxs"); indices && indices->is_array()) {
        for (const auto& index : *indices) {
            const auto i = index.get<std::int64_t>();
            if (i < 0 || i >= c.numLayers) {
                throw LanguageModelError("config.json: \"full_attn_idxs\" names no layer");
            }
            c.attentionLayers[static_cast<std::size_t>(i)] = true;
        }
    } else {
        throw LanguageModelError("config.json: \"layer_types\" is missing");
    }
    if (find(json, "block_ff_dim")) {
        std::int64_t ff = positive(json, "block_ff_dim");
        if (const auto* adjust = find(json, "block_auto_adjust_ff_dim");
            adjust == nullptr || (adjust->is_boolean() && adjust->get<bool>())) {
            ff = 2 * ff / 3;
            if (const auto* multiplier = find(json, "block_ffn_dim_multiplier");
                multiplier && multiplier->is_number()) {
                ff = static_cast<std::int64_t>(multiplier->get<double>() * double(ff));
            }
            const std::int64_t multiple =
                find(json, "block_multiple_of") ? positive(json, "block_multiple_of") : 256;
            ff = multiple * ((ff + multiple - 1) / multiple);
        }
        c.intermediateSize = ff;
    } else {
        c.intermediateSize = positive(json, "intermediate_size");
    }
    readQuantization(json, c);
    if (c.numHeads % c.numKVHeads != 0) {
        throw LanguageModelError(
            "config.json: \"num_attention_heads\" is not a multiple of \"num_key_value_heads\"");
    }
    c.eosTokenIds = eosIds(json);
    return c;
}

} // namespace

LanguageModelConfiguration LanguageModelConfiguration::fromJSON(const nlohmann::json& json) {
    if (!json.is_object()) {
        throw LanguageModelError("config.json is not a JSON object");
    }
    LanguageModelConfiguration c;
    const auto* type = find(json, "model_type");
    c.modelType = type != nullptr && type->is_string() ? type->get<std::string>() : "";
    if (c.modelType == "qwen3") {
        c.architecture = LanguageModelArchitecture::qwen3;
    } else if (c.modelType == "minicpm") {
        c.architecture = LanguageModelArchitecture::miniCPM;
    } else if (c.modelType == "lfm2") {
        c.architecture = LanguageModelArchitecture::liquid;
        return liquid(json, c);
    } else {
        throw LanguageModelError("Unsupported model architecture \"" + c.modelType +
                                 "\" in config.json");
    }
    c.vocabSize = positive(json, "vocab_size");
    c.hiddenSize = positive(json, "hidden_size");
    c.numLayers = positive(json, "num_hidden_layers");
    c.numHeads = positive(json, "num_attention_heads");
    c.numKVHeads =
        find(json, "num_key_value_heads") ? positive(json, "num_key_value_heads") : c.numHeads;
    c.headDim = find(json, "head_dim") ? positive(json, "head_dim") : c.hiddenSize / c.numHeads;
    c.intermediateSize = positive(json, "intermediate_size");
    c.maxPositionEmbeddings = optionalNumber<std::int64_t>(json, "max_position_embeddings", 0);
    c.rmsNormEps = optionalNumber<float>(json, "rms_norm_eps", 1e-6f);
    c.ropeTheta = optionalNumber<float>(json, "rope_theta", 10000.0f);
    if (const auto* tie = find(json, "tie_word_embeddings")) {
        c.tieWordEmbeddings = tie->is_boolean() && tie->get<bool>();
    }
    readQuantization(json, c);
    if (c.numHeads % c.numKVHeads != 0) {
        throw LanguageModelError(
            "config.json: \"num_attention_heads\" is not a multiple of \"num_key_value_heads\"");
    }
    c.eosTokenIds = eosIds(json);
    if (c.architecture == LanguageModelArchitecture::miniCPM) {
        c.scaleEmbedding = optionalNumber<float>(json, "scale_emb", 1.0f);
        c.scaleDepth = optionalNumber<float>(json, "scale_depth", 1.0f);
        c.dimModelBase = optionalNumber<std::int64_t>(json, "dim_model_base", c.hiddenSize);
        if (c.dimModelBase <= 0) {
            throw LanguageModelError("config.json: \"dim_model_base\" must be positive");
        }
    }
    return c;
}

LanguageModelConfiguration LanguageModelConfiguration::load(const std::filesystem::path& folder) {
    const auto file = folder / "config.json";
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw LanguageModelError("The model folder has no readable config.json: " + file.string());
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(in);
    } catch (const nlohmann::json::exception& error) {
        throw LanguageModelError(std::string("config.json is not valid JSON: ") + error.what());
    }
    return fromJSON(json);
}

} // namespace vell

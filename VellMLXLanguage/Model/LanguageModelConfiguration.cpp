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
    const auto* quantization = find(json, "quantization");
    if (quantization == nullptr) {
        quantization = find(json, "quantization_config");
    }
    if (quantization == nullptr || !quantization->is_object()) {
        throw LanguageModelError("config.json: the model is not quantised (\"quantization\")");
    }
    c.groupSize = positive(*quantization, "group_size");
    c.bits = positive(*quantization, "bits");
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

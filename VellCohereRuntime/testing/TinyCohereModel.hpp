#pragma once

// A tiny Cohere model folder written by the tests: a trained tokenizer, a configuration of the
// production model's form with small sizes, and seeded random weights (optionally with the
// decoder's linear layers quantised, optionally under the training code's tensor names).

#include "VellCohereRuntime/Config/CohereTranscribeConfig.hpp"
#include "VellCohereRuntime/Model/CohereTranscribeModel.hpp"
#include "VellCohereRuntime/testing/NaiveMath.hpp"
#include "VellCohereRuntime/testing/TrainedTokenizer.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <nlohmann/json.hpp>

#include <fstream>
#include <functional>

namespace vell::testing {

inline CohereTranscribeConfig tinyCohereConfig(std::int64_t vocabSize) {
    CohereTranscribeConfig config;
    config.vocabSize = vocabSize;
    config.encoder = {/*dModel*/ 16,       /*ff*/ 2,       /*heads*/ 2,  /*kernel*/ 3,
                      /*layers*/ 2,
                      /*posEmbMaxLen*/ 32, /*channels*/ 4, /*factor*/ 8, /*featIn*/ 128};
    config.decoder = {/*hidden*/ 64, /*inner*/ 128, /*heads*/ 2, /*layers*/ 2, /*maxSeq*/ 40};
    config.quantization = CohereMLXQuantization{8, 64, std::nullopt};
    return config;
}

inline nlohmann::json configJSON(const CohereTranscribeConfig& config) {
    nlohmann::json json = {{"model_type", config.modelType},
                           {"vocab_size", config.vocabSize},
                           {"sample_rate", config.sampleRate},
                           {"max_audio_clip_s", config.maxAudioClipS}};
    json["encoder"] = nlohmann::json::parse(encodeJSON(config.encoder));
    json["transf_decoder"] = {{"config_dict", nlohmann::json::parse(encodeJSON(config.decoder))}};
    if (config.quantization) {
        json["quantization"] = nlohmann::json::parse(encodeJSON(*config.quantization));
    }
    return json;
}

struct TinyModelOptions {
    unsigned seed = 21;
    bool quantizeDecoder = false;
    // Edits the finished weights by tree name before they are written (renames, drops, ...).
    std::function<void(tensor::nn::WeightMap&)> edit;
};

// The weights of a freshly built model with random values, by tree name.
inline tensor::nn::WeightMap tinyWeights(const CohereTranscribeConfig& config,
                                         const std::filesystem::path& tokenizerFolder,
                                         const TinyModelOptions& options) {
    CohereTranscribeModel model(config, CohereTranscribeTokenizer(tokenizerFolder));
    randomize(model, options.seed);
    tensor::nn::WeightMap weights;
    for (const auto& [path, value] : model.parameters()) {
        weights.emplace(path, value);
    }
    if (options.quantizeDecoder) {
        for (const auto& [path, value] : model.parameters()) {
            const bool linear = path.rfind("decoder.core.", 0) == 0 && value.ndim() == 2 &&
                                path.size() > 7 &&
                                path.compare(path.size() - 7, 7, ".weight") == 0 &&
                                path.find("norm") == std::string::npos;
            if (!linear || value.shape(1) % 64 != 0) {
                continue;
            }
            auto [w, scales, biases] = tensor::quantize(value, 64, 8);
            const auto layer = path.substr(0, path.size() - 7);
            weights.insert_or_assign(path, w);
            weights.emplace(layer + ".scales", scales);
            weights.emplace(layer + ".biases", biases);
        }
    }
    if (options.edit) {
        options.edit(weights);
    }
    return weights;
}

// Writes config.json and model.safetensors next to the tokenizer files already in `folder`.
inline void writeTinyModel(const std::filesystem::path& folder,
                           const CohereTranscribeConfig& config,
                           const tensor::nn::WeightMap& weights) {
    std::ofstream(folder / "config.json") << configJSON(config).dump();
    tensor::save_safetensors((folder / "model.safetensors").string(), weights);
}

} // namespace vell::testing

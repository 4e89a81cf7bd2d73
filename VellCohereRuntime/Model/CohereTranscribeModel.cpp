#include "VellCohereRuntime/Model/CohereTranscribeModel.hpp"

#include "VellCohereRuntime/ConformerFrontend/ConformerEncoder.hpp"
#include "VellCohereRuntime/Decoder/TransformerDecoder.hpp"
#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCohereRuntime/Fusion/CohereDictionaryFusion.hpp"
#include "VellCohereRuntime/Model/CohereWeightKeys.hpp"
#include "VellCore/Foundation/FileWrites.hpp"
#include "VellCore/JSON/JSON.hpp"
#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>
#include <limits>

namespace vell {

namespace ts = vell::tensor;
namespace nn = vell::tensor::nn;

namespace {

constexpr const char* modelFiles[] = {"config.json", "model.safetensors", "tokenizer.model",
                                      "tokenizer_config.json"};

void throwIfCancelled(const CohereTranscribeModel::CancellationTest& test) {
    if (test && test()) {
        throw CancellationError();
    }
}

ts::array idTensor(const std::vector<std::int64_t>& ids) {
    std::vector<std::int32_t> narrow;
    for (const auto id : ids) {
        if (id < std::numeric_limits<std::int32_t>::min() ||
            id > std::numeric_limits<std::int32_t>::max()) {
            throw CohereTranscribeError::invalidTokenizer();
        }
        narrow.push_back(static_cast<std::int32_t>(id));
    }
    return ts::array::from_vector(narrow, {1, static_cast<std::int64_t>(narrow.size())});
}

// The type a parameter must arrive in: packed codes of a quantised layer are uint32, every other
// parameter a floating type. The names of the parameters whose weight breaks this.
std::vector<std::string> mistypedWeights(const nn::Module& tree, const nn::WeightMap& weights) {
    std::vector<std::string> mistyped;
    for (const auto& [path, parameter] : tree.parameters()) {
        const auto found = weights.find(path);
        if (found == weights.end()) {
            continue;
        }
        const bool packed = parameter.dtype() == ts::uint32;
        const bool fits = packed ? found->second.dtype() == ts::uint32
                                 : ts::is_floating_point(found->second.dtype());
        if (!fits) {
            mistyped.push_back(path + " (" + std::string(ts::name_of(found->second.dtype())) + ")");
        }
    }
    return mistyped;
}

} // namespace

CohereTranscribeModel::CohereTranscribeModel(CohereTranscribeConfig config,
                                             CohereTranscribeTokenizer tokenizer)
    : config_(std::move(config)), tokenizer_(std::move(tokenizer)),
      frontend_(config_.sampleRate, 512, 400, 160, config_.encoder.featIn) {
    register_module("encoder", std::make_shared<ConformerEncoder>(config_.encoder));
    register_module("decoder", std::make_shared<TransformerDecoderWrapper>(config_));
    if (config_.encoder.dModel != config_.decoder.hiddenSize) {
        register_module("bridge_proj", std::make_shared<nn::Linear>(config_.encoder.dModel,
                                                                    config_.decoder.hiddenSize));
    }
    register_module("lm_head",
                    std::make_shared<nn::Linear>(config_.decoder.hiddenSize, config_.vocabSize));
}

CohereDecodeResult
CohereTranscribeModel::transcribe(const std::vector<float>& samples, CohereLanguage language,
                                  std::shared_ptr<const CoherePreparedDictionary> dictionary,
                                  std::int64_t maximumTokens,
                                  const CancellationTest& shouldCancel) {
    throwIfCancelled(shouldCancel);
    if (static_cast<std::int64_t>(samples.size()) > config_.sampleRate * config_.maxAudioClipS) {
        throw CohereTranscribeError::invalidAudio();
    }
    bool audible = false;
    for (const float sample : samples) {
        if (!std::isfinite(sample)) {
            throw CohereTranscribeError::invalidAudio();
        }
        audible = audible || std::abs(sample) > 1e-5f;
    }
    if (!audible) {
        return {};
    }
    const auto prompt = tokenizer_.prompt(language);
    const ts::array features = frontend_.extract(samples);
    auto& encoder = static_cast<ConformerEncoder&>(*module("encoder"));
    ts::array states = encoder.forward(features, shouldCancel).first;
    if (module("bridge_proj")) {
        states = call("bridge_proj", states);
    }
    throwIfCancelled(shouldCancel);

    const auto& decoder = static_cast<const TransformerDecoderWrapper&>(*module("decoder"));
    const auto n = static_cast<std::int64_t>(prompt.size());
    std::vector<std::int64_t> positions(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        positions[static_cast<std::size_t>(i)] = i;
    }
    const ts::array mask = ts::astype(additiveCausalMask(n), states.dtype());
    ts::array x = decoder.embedding().forward(idTensor(prompt), idTensor(positions));
    auto [h, cache] = decoder.core().forward(x, states, mask, std::nullopt, std::nullopt);
    const auto lastHidden = [](const ts::array& hidden) {
        return ts::reshape(ts::slice(hidden, 1, hidden.shape(1) - 1, hidden.shape(1)),
                           {hidden.shape(2)});
    };
    ts::array logits = call("lm_head", lastHidden(h));

    CohereDictionaryFusion fusion(std::move(dictionary));
    const std::int64_t budget = std::min(config_.decoder.maxSequenceLength - n, maximumTokens);
    std::vector<std::int64_t> generated;
    std::int64_t position = n;
    for (std::int64_t step = 0; step < budget; ++step) {
        throwIfCancelled(shouldCancel);
        const auto id = fusion.select(logits);
        if (id == tokenizer_.eosTokenID()) {
            return {tokenizer_.decode(generated), fusion.used(), fusion.failure(),
                    fusion.duration()};
        }
        generated.push_back(id);
        x = decoder.embedding().forward(idTensor({id}), idTensor({position}));
        std::tie(h, cache) =
            decoder.core().forward(x, states, std::nullopt, std::nullopt, std::move(cache));
        logits = call("lm_head", lastHidden(h));
        ++position;
    }
    throwIfCancelled(shouldCancel);
    throw CohereTranscribeError::tokenLimitReached();
}

std::string CohereTranscribeModel::transcribe(const std::vector<float>& samples,
                                              CohereLanguage language, std::int64_t maximumTokens,
                                              const CancellationTest& shouldCancel) {
    return transcribe(samples, language, nullptr, maximumTokens, shouldCancel).text;
}

void CohereTranscribeModel::validateQuantization(
    const std::optional<CohereMLXQuantization>& quantization) {
    if (!quantization || (quantization->bits != 5 && quantization->bits != 8) ||
        quantization->groupSize != 64 || (quantization->mode && *quantization->mode != "affine")) {
        throw CohereTranscribeError::invalidQuantization();
    }
}

void CohereTranscribeModel::validateConfiguration(const CohereTranscribeConfig& config,
                                                  const CohereTranscribeConfig& expected) {
    validateQuantization(config.quantization);
    if (config.modelType != "cohere_asr" || config.sampleRate != expected.sampleRate ||
        config.maxAudioClipS != expected.maxAudioClipS || config.vocabSize != expected.vocabSize ||
        config.encoder != expected.encoder || config.decoder != expected.decoder) {
        throw CohereTranscribeError::invalidConfiguration();
    }
}

std::unique_ptr<CohereTranscribeModel>
CohereTranscribeModel::load(const std::filesystem::path& directory,
                            const CancellationTest& isCancelled) {
    return load(directory, CohereTranscribeConfig::production(), isCancelled);
}

std::unique_ptr<CohereTranscribeModel>
CohereTranscribeModel::load(const std::filesystem::path& directory,
                            const CohereTranscribeConfig& expected,
                            const CancellationTest& isCancelled) {
    throwIfCancelled(isCancelled);
    for (const auto* file : modelFiles) {
        if (!std::filesystem::exists(directory / file)) {
            throw CohereTranscribeError::missingFile(file);
        }
    }
    auto config =
        decodeJSON<CohereTranscribeConfig>(files::readWholeFile(directory / "config.json"));
    validateConfiguration(config, expected);
    CohereTranscribeTokenizer tokenizer(directory);
    if (static_cast<std::int64_t>(tokenizer.pieces().size()) != config.vocabSize) {
        throw CohereTranscribeError::invalidTokenizer();
    }
    for (const auto language : cohere_language::allCases) {
        (void)tokenizer.prompt(language);
    }
    const auto quantization = *config.quantization;
    auto model = std::make_unique<CohereTranscribeModel>(std::move(config), std::move(tokenizer));
    nn::WeightMap weights;
    {
        auto loaded = ts::load_safetensors((directory / "model.safetensors").string()).first;
        weights = normalizeCohereWeightKeys(loaded);
    }
    throwIfCancelled(isCancelled);
    model->quantize_from_weights(weights, static_cast<int>(quantization.groupSize),
                                 static_cast<int>(quantization.bits));
    if (const auto mistyped = mistypedWeights(*model, weights); !mistyped.empty()) {
        std::string detail = "weights of the wrong type:";
        for (const auto& name : mistyped) {
            detail += " " + name;
        }
        throw CohereTranscribeError::incompatibleCheckpoint(detail);
    }
    try {
        model->load_weights(weights, true);
    } catch (const nn::WeightLoadError& error) {
        throw CohereTranscribeError::incompatibleCheckpoint(error.report().description());
    }
    // Evaluation is eager: the parameters are resident once loaded.
    throwIfCancelled(isCancelled);
    return model;
}

} // namespace vell

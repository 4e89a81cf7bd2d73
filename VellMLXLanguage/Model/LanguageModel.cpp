#include "VellMLXLanguage/Model/LanguageModel.hpp"

#include "VellMLXLanguage/Model/LanguageModelError.hpp"
#include "VellMLXLanguage/Model/MiniCPMLanguageModel.hpp"
#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellTensor/Ops/Ops.hpp"

namespace vell {

namespace {

using tensor::array;

TextDecoderConfig decoderConfig(const LanguageModelConfiguration& c) {
    TextDecoderConfig config;
    config.vocabSize = c.vocabSize;
    config.hiddenSize = c.hiddenSize;
    config.numLayers = c.numLayers;
    config.numHeads = c.numHeads;
    config.numKVHeads = c.numKVHeads;
    config.headDim = c.headDim;
    config.intermediateSize = c.intermediateSize;
    config.maxPositionEmbeddings = c.maxPositionEmbeddings;
    config.rmsNormEps = c.rmsNormEps;
    config.ropeTheta = c.ropeTheta;
    config.tieWordEmbeddings = c.tieWordEmbeddings;
    config.groupSize = c.groupSize;
    config.bits = c.bits;
    return config;
}

// The recogniser's text decoder with an output head: the token table itself when the
// embeddings are tied, else a quantised "lm_head".
class Qwen3LanguageModel : public LanguageModel {
public:
    explicit Qwen3LanguageModel(LanguageModelConfiguration configuration)
        : LanguageModel(std::move(configuration)), decoder_(decoderConfig(this->configuration())) {
        const auto& c = this->configuration();
        if (!c.tieWordEmbeddings) {
            head_ = std::make_shared<tensor::nn::QuantizedLinear>(c.hiddenSize, c.vocabSize, false,
                                                                  static_cast<int>(c.groupSize),
                                                                  static_cast<int>(c.bits));
        }
    }

    void load(const std::filesystem::path& folder) {
        if (head_) {
            // Checked before the decoder is filled, so a refused folder changes nothing.
            const auto weights = CommonWeightLoader::loadAllSafetensors(folder, "lm_head.", false);
            CommonWeightLoader::validateQuantizedWeights(
                "lm_head", weights, configuration().vocabSize, configuration().hiddenSize,
                configuration().bits, configuration().groupSize);
            if (weights.count("lm_head.biases") == 0) {
                throw WeightLoadingError::missingRequiredWeight("lm_head.biases");
            }
            WeightLoader::loadTextDecoderWeights(decoder_, folder);
            CommonWeightLoader::applyCheckedQuantizedLinearWeights(*head_, "lm_head", weights);
            return;
        }
        WeightLoader::loadTextDecoderWeights(decoder_, folder);
    }

    std::vector<float> forward(const std::vector<std::int32_t>& tokens,
                               LanguageModelCache& cache) const override {
        if (tokens.empty()) {
            throw LanguageModelError("A forward pass needs at least one token");
        }
        const auto length = static_cast<std::int64_t>(tokens.size());
        const array ids = array::from_vector(tokens, {1, length});
        std::optional<KVCache> past;
        if (cache.length > 0) {
            past = cache.keysValues;
        }
        auto [hidden, next] = decoder_(ids, std::nullopt, std::nullopt, past);
        cache.keysValues = std::move(next);
        cache.length += length;
        const array last =
            tensor::slice(hidden, {0, length - 1, 0}, {1, length, configuration().hiddenSize});
        const array logits = head_ ? (*head_)(last) : decoder_.embedTokens->asLinear(last);
        return tensor::astype(logits, tensor::float32).to_vector<float>();
    }

private:
    QuantizedTextModel decoder_;
    std::shared_ptr<tensor::nn::QuantizedLinear> head_;
};

} // namespace

std::unique_ptr<LanguageModel> loadLanguageModel(const std::filesystem::path& folder) {
    auto configuration = LanguageModelConfiguration::load(folder);
    switch (configuration.architecture) {
    case LanguageModelArchitecture::qwen3: {
        auto model = std::make_unique<Qwen3LanguageModel>(std::move(configuration));
        model->load(folder);
        return model;
    }
    case LanguageModelArchitecture::miniCPM:
        return loadMiniCPMLanguageModel(std::move(configuration), folder);
    case LanguageModelArchitecture::liquid:
        return loadLiquidLanguageModel(std::move(configuration), folder);
    }
    throw LanguageModelError("Unsupported model architecture");
}

} // namespace vell

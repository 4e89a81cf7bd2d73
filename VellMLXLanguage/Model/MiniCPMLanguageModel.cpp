#include "VellMLXLanguage/Model/MiniCPMLanguageModel.hpp"

#include "VellMLXLanguage/Model/LanguageModelError.hpp"
#include "VellQwenRuntime/Attention/SDPA.hpp"
#include "VellQwenRuntime/QuantizedTextDecoder/PreQuantizedEmbedding.hpp"
#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"
#include "VellQwenRuntime/WeightLoading/WeightLoader.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Extend.hpp"
#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <cmath>

namespace vell {

namespace {

using tensor::array;
namespace nn = tensor::nn;

// Modules are named as the checkpoint names them, so a parameter's path is its key.
template <class Layer, class... Args>
std::shared_ptr<Layer> child(nn::Module& parent, const std::string& name, Args&&... args) {
    auto layer = std::make_shared<Layer>(std::forward<Args>(args)...);
    parent.register_module(name, layer);
    return layer;
}

std::shared_ptr<nn::QuantizedLinear> linear(nn::Module& parent, const std::string& name,
                                            std::int64_t in, std::int64_t out,
                                            const LanguageModelConfiguration& c) {
    return child<nn::QuantizedLinear>(parent, name, in, out, false, static_cast<int>(c.groupSize),
                                      static_cast<int>(c.bits));
}

// Every parameter of `root` (its path is its checkpoint key) checked in the folder's files, then
// all set at once.
void loadChecked(nn::Module& root, const std::filesystem::path& folder) {
    const auto weights = CommonWeightLoader::loadAllSafetensors(folder);
    const auto expected = root.parameters();
    WeightLoader::verifyInventory(expected, weights);
    nn::WeightMap found;
    for (const auto& [key, placeholder] : expected) {
        found.emplace(key, weights.at(key));
    }
    root.update(found);
}

struct Attention : nn::Module {
    explicit Attention(const LanguageModelConfiguration& c) : c(c) {
        q = linear(*this, "q_proj", c.hiddenSize, c.numHeads * c.headDim, c);
        k = linear(*this, "k_proj", c.hiddenSize, c.numKVHeads * c.headDim, c);
        v = linear(*this, "v_proj", c.hiddenSize, c.numKVHeads * c.headDim, c);
        o = linear(*this, "o_proj", c.numHeads * c.headDim, c.hiddenSize, c);
    }
    array forward(const array& x, const std::optional<array>& mask, KVPair& cache,
                  bool cached) const {
        const std::int64_t b = x.shape(0), l = x.shape(1);
        const int offset = cached ? static_cast<int>(cache.first.shape(2)) : 0;
        const auto heads = [&](const array& projected, std::int64_t count) {
            return tensor::transpose(tensor::reshape(projected, {b, l, count, c.headDim}),
                                     {0, 2, 1, 3});
        };
        const int dims = static_cast<int>(c.headDim);
        const array qh =
            tensor::fast::rope(heads((*q)(x), c.numHeads), dims, false, c.ropeTheta, 1.0f, offset);
        const array kh = tensor::fast::rope(heads((*k)(x), c.numKVHeads), dims, false, c.ropeTheta,
                                            1.0f, offset);
        const array vh = heads((*v)(x), c.numKVHeads);
        cache.first = cached ? tensor::extend(cache.first, kh, 2) : kh;
        cache.second = cached ? tensor::extend(cache.second, vh, 2) : vh;
        const float scale = 1.0f / std::sqrt(static_cast<float>(c.headDim));
        return (*o)(SDPA::attendAndMerge(qh, cache.first, cache.second, scale, mask));
    }
    const LanguageModelConfiguration c;
    std::shared_ptr<nn::QuantizedLinear> q, k, v, o;
};

struct MLP : nn::Module {
    explicit MLP(const LanguageModelConfiguration& c) {
        gate = linear(*this, "gate_proj", c.hiddenSize, c.intermediateSize, c);
        up = linear(*this, "up_proj", c.hiddenSize, c.intermediateSize, c);
        down = linear(*this, "down_proj", c.intermediateSize, c.hiddenSize, c);
    }
    array operator()(const array& x) override {
        return (*down)(tensor::multiply(nn::silu((*gate)(x)), (*up)(x)));
    }
    std::shared_ptr<nn::QuantizedLinear> gate, up, down;
};

struct Layer : nn::Module {
    explicit Layer(const LanguageModelConfiguration& c) {
        attention = child<Attention>(*this, "self_attn", c);
        mlp = child<MLP>(*this, "mlp", c);
        inputNorm = child<nn::RMSNorm>(*this, "input_layernorm", c.hiddenSize, c.rmsNormEps);
        postNorm =
            child<nn::RMSNorm>(*this, "post_attention_layernorm", c.hiddenSize, c.rmsNormEps);
    }
    std::shared_ptr<Attention> attention;
    std::shared_ptr<MLP> mlp;
    std::shared_ptr<nn::RMSNorm> inputNorm, postNorm;
};

class MiniCPMLanguageModel : public LanguageModel {
public:
    explicit MiniCPMLanguageModel(LanguageModelConfiguration configuration)
        : LanguageModel(std::move(configuration)) {
        const auto& c = this->configuration();
        auto model = std::make_shared<nn::Module>();
        root_.register_module("model", model);
        embed_ = child<PreQuantizedEmbedding>(*model, "embed_tokens", c.vocabSize, c.hiddenSize,
                                              c.groupSize, c.bits);
        auto list = child<nn::Sequential>(*model, "layers");
        for (std::int64_t i = 0; i < c.numLayers; ++i) {
            layers_.push_back(std::make_shared<Layer>(c));
            list->append(layers_.back());
        }
        norm_ = child<nn::RMSNorm>(*model, "norm", c.hiddenSize, c.rmsNormEps);
        if (!c.tieWordEmbeddings) {
            head_ = linear(root_, "lm_head", c.hiddenSize, c.vocabSize, c);
        }
    }

    void load(const std::filesystem::path& folder) { loadChecked(root_, folder); }

    std::vector<float> forward(const std::vector<std::int32_t>& tokens,
                               LanguageModelCache& cache) const override {
        if (tokens.empty()) {
            throw LanguageModelError("A forward pass needs at least one token");
        }
        const auto& c = configuration();
        const auto length = static_cast<std::int64_t>(tokens.size());
        const bool cached = cache.length > 0;
        array h = tensor::multiply((*embed_)(array::from_vector(tokens, {1, length})),
                                   array(c.scaleEmbedding));
        std::optional<array> mask;
        if (length > 1) {
            mask = QuantizedTextModel::causalMask(cache.length, length, h.dtype());
        }
        if (!cached) {
            cache.keysValues.assign(layers_.size(), KVPair{});
        }
        const array residualScale(c.scaleDepth / std::sqrt(static_cast<float>(c.numLayers)));
        for (std::size_t i = 0; i < layers_.size(); ++i) {
            const Layer& layer = *layers_[i];
            const array attended =
                layer.attention->forward((*layer.inputNorm)(h), mask, cache.keysValues[i], cached);
            h = tensor::add(h, tensor::multiply(attended, residualScale));
            h = tensor::add(h, tensor::multiply((*layer.mlp)((*layer.postNorm)(h)), residualScale));
        }
        cache.length += length;
        const array last = tensor::slice(h, {0, length - 1, 0}, {1, length, c.hiddenSize});
        const array normed =
            tensor::multiply((*norm_)(last), array(static_cast<float>(c.dimModelBase) /
                                                   static_cast<float>(c.hiddenSize)));
        const array logits = head_ ? (*head_)(normed) : embed_->asLinear(normed);
        return tensor::astype(logits, tensor::float32).to_vector<float>();
    }

private:
    nn::Module root_;
    std::shared_ptr<PreQuantizedEmbedding> embed_;
    std::vector<std::shared_ptr<Layer>> layers_;
    std::shared_ptr<nn::RMSNorm> norm_;
    std::shared_ptr<nn::QuantizedLinear> head_;
};

// ---- the Liquid model --------------------------------------------------------------------

struct LiquidAttention : nn::Module {
    explicit LiquidAttention(const LanguageModelConfiguration& c) : c(c) {
        q = linear(*this, "q_proj", c.hiddenSize, c.numHeads * c.headDim, c);
        k = linear(*this, "k_proj", c.hiddenSize, c.numKVHeads * c.headDim, c);
        v = linear(*this, "v_proj", c.hiddenSize, c.numKVHeads * c.headDim, c);
        o = linear(*this, "out_proj", c.numHeads * c.headDim, c.hiddenSize, c);
        qNorm = child<nn::RMSNorm>(*this, "q_layernorm", c.headDim, c.rmsNormEps);
        kNorm = child<nn::RMSNorm>(*this, "k_layernorm", c.headDim, c.rmsNormEps);
    }
    array forward(const array& x, const std::optional<array>& mask, KVPair& cache,
                  bool cached) const {
        const std::int64_t b = x.shape(0), l = x.shape(1);
        const int offset = cached ? static_cast<int>(cache.first.shape(2)) : 0;
        const auto heads = [&](const array& projected, std::int64_t count,
                               const std::shared_ptr<nn::RMSNorm>& norm) {
            array h = tensor::reshape(projected, {b, l, count, c.headDim});
            if (norm) {
                h = (*norm)(h);
            }
            return tensor::transpose(h, {0, 2, 1, 3});
        };
        const int dims = static_cast<int>(c.headDim);
        const array qh = tensor::fast::rope(heads((*q)(x), c.numHeads, qNorm), dims, false,
                                            c.ropeTheta, 1.0f, offset);
        const array kh = tensor::fast::rope(heads((*k)(x), c.numKVHeads, kNorm), dims, false,
                                            c.ropeTheta, 1.0f, offset);
        const array vh = heads((*v)(x), c.numKVHeads, nullptr);
        cache.first = cached ? tensor::extend(cache.first, kh, 2) : kh;
        cache.second = cached ? tensor::extend(cache.second, vh, 2) : vh;
        const float scale = 1.0f / std::sqrt(static_cast<float>(c.headDim));
        return (*o)(SDPA::attendAndMerge(qh, cache.first, cache.second, scale, mask));
    }
    const LanguageModelConfiguration c;
    std::shared_ptr<nn::QuantizedLinear> q, k, v, o;
    std::shared_ptr<nn::RMSNorm> qNorm, kNorm;
};

// The short convolution: the input projected to gates B and C and a value x; B · x runs through
// a causal depthwise convolution over time (the state holds the kernel − 1 previous inputs);
// C gates its output.
struct ShortConvolution : nn::Module {
    explicit ShortConvolution(const LanguageModelConfiguration& c)
        : width(c.hiddenSize), kernel(c.convolutionKernel) {
        inProj = linear(*this, "in_proj", c.hiddenSize, 3 * c.hiddenSize, c);
        outProj = linear(*this, "out_proj", c.hiddenSize, c.hiddenSize, c);
        auto conv = std::make_shared<nn::Module>();
        register_module("conv", conv);
        // Channel-last: [width, kernel, 1].
        conv->register_parameter("weight", array::empty({width, kernel, 1}, tensor::float32));
        weightOwner = conv;
    }
    array forward(const array& x, std::vector<float>& state) const {
        const std::int64_t l = x.shape(1);
        const auto w = static_cast<std::size_t>(width);
        const auto k = static_cast<std::size_t>(kernel);
        const std::vector<float> projected =
            tensor::astype((*inProj)(x), tensor::float32).to_vector<float>();
        const std::vector<float> weights =
            tensor::astype(*weightOwner->parameter("weight"), tensor::float32).to_vector<float>();
        if (state.empty()) {
            state.assign((k - 1) * w, 0.0f);
        }
        // The previous inputs, then this call's B · x, position by position.
        std::vector<float> sequence = state;
        for (std::int64_t t = 0; t < l; ++t) {
            const float* row = projected.data() + static_cast<std::size_t>(t) * 3 * w;
            for (std::size_t j = 0; j < w; ++j) {
                sequence.push_back(row[j] * row[2 * w + j]);
            }
        }
        std::vector<float> gated(static_cast<std::size_t>(l) * w);
        for (std::int64_t t = 0; t < l; ++t) {
            const float* row = projected.data() + static_cast<std::size_t>(t) * 3 * w;
            for (std::size_t j = 0; j < w; ++j) {
                float sum = 0;
                for (std::size_t i = 0; i < k; ++i) {
                    sum += weights[j * k + i] * sequence[(static_cast<std::size_t>(t) + i) * w + j];
                }
                gated[static_cast<std::size_t>(t) * w + j] = row[w + j] * sum;
            }
        }
        state.assign(sequence.end() - static_cast<std::ptrdiff_t>((k - 1) * w), sequence.end());
        return (*outProj)(array(gated, {1, l, width}));
    }
    const std::int64_t width, kernel;
    std::shared_ptr<nn::QuantizedLinear> inProj, outProj;
    std::shared_ptr<nn::Module> weightOwner;
};

struct LiquidFeedForward : nn::Module {
    explicit LiquidFeedForward(const LanguageModelConfiguration& c) {
        w1 = linear(*this, "w1", c.hiddenSize, c.intermediateSize, c);
        w3 = linear(*this, "w3", c.hiddenSize, c.intermediateSize, c);
        w2 = linear(*this, "w2", c.intermediateSize, c.hiddenSize, c);
    }
    array operator()(const array& x) override {
        return (*w2)(tensor::multiply(nn::silu((*w1)(x)), (*w3)(x)));
    }
    std::shared_ptr<nn::QuantizedLinear> w1, w2, w3;
};

struct LiquidLayer : nn::Module {
    LiquidLayer(const LanguageModelConfiguration& c, bool attends) {
        if (attends) {
            attention = child<LiquidAttention>(*this, "self_attn", c);
        } else {
            convolution = child<ShortConvolution>(*this, "conv", c);
        }
        feedForward = child<LiquidFeedForward>(*this, "feed_forward", c);
        operatorNorm = child<nn::RMSNorm>(*this, "operator_norm", c.hiddenSize, c.rmsNormEps);
        ffnNorm = child<nn::RMSNorm>(*this, "ffn_norm", c.hiddenSize, c.rmsNormEps);
    }
    std::shared_ptr<LiquidAttention> attention;
    std::shared_ptr<ShortConvolution> convolution;
    std::shared_ptr<LiquidFeedForward> feedForward;
    std::shared_ptr<nn::RMSNorm> operatorNorm, ffnNorm;
};

class LiquidLanguageModel : public LanguageModel {
public:
    explicit LiquidLanguageModel(LanguageModelConfiguration configuration)
        : LanguageModel(std::move(configuration)) {
        const auto& c = this->configuration();
        auto model = std::make_shared<nn::Module>();
        root_.register_module("model", model);
        embed_ = child<PreQuantizedEmbedding>(*model, "embed_tokens", c.vocabSize, c.hiddenSize,
                                              c.groupSize, c.bits);
        auto list = child<nn::Sequential>(*model, "layers");
        for (std::int64_t i = 0; i < c.numLayers; ++i) {
            layers_.push_back(
                std::make_shared<LiquidLayer>(c, c.attentionLayers[static_cast<std::size_t>(i)]));
            list->append(layers_.back());
        }
        norm_ = child<nn::RMSNorm>(*model, "embedding_norm", c.hiddenSize, c.rmsNormEps);
        if (!c.tieWordEmbeddings) {
            head_ = linear(root_, "lm_head", c.hiddenSize, c.vocabSize, c);
        }
    }

    void load(const std::filesystem::path& folder) { loadChecked(root_, folder); }

    std::vector<float> forward(const std::vector<std::int32_t>& tokens,
                               LanguageModelCache& cache) const override {
        if (tokens.empty()) {
            throw LanguageModelError("A forward pass needs at least one token");
        }
        const auto& c = configuration();
        const auto length = static_cast<std::int64_t>(tokens.size());
        const bool cached = cache.length > 0;
        array h = (*embed_)(array::from_vector(tokens, {1, length}));
        std::optional<array> mask;
        if (length > 1) {
            mask = QuantizedTextModel::causalMask(cache.length, length, h.dtype());
        }
        if (!cached) {
            cache.keysValues.assign(layers_.size(), KVPair{});
            cache.convolutionStates.assign(layers_.size(), {});
        }
        for (std::size_t i = 0; i < layers_.size(); ++i) {
            const LiquidLayer& layer = *layers_[i];
            const array normed = (*layer.operatorNorm)(h);
            const array mixed =
                layer.attention
                    ? layer.attention->forward(normed, mask, cache.keysValues[i], cached)
                    : layer.convolution->forward(normed, cache.convolutionStates[i]);
            h = tensor::add(h, tensor::astype(mixed, h.dtype()));
            h = tensor::add(h, (*layer.feedForward)((*layer.ffnNorm)(h)));
        }
        cache.length += length;
        const array last =
            (*norm_)(tensor::slice(h, {0, length - 1, 0}, {1, length, c.hiddenSize}));
        const array logits = head_ ? (*head_)(last) : embed_->asLinear(last);
        return tensor::astype(logits, tensor::float32).to_vector<float>();
    }

private:
    nn::Module root_;
    std::shared_ptr<PreQuantizedEmbedding> embed_;
    std::vector<std::shared_ptr<LiquidLayer>> layers_;
    std::shared_ptr<nn::RMSNorm> norm_;
    std::shared_ptr<nn::QuantizedLinear> head_;
};

} // namespace

std::unique_ptr<LanguageModel> loadMiniCPMLanguageModel(LanguageModelConfiguration configuration,
                                                        const std::filesystem::path& folder) {
    auto model = std::make_unique<MiniCPMLanguageModel>(std::move(configuration));
    model->load(folder);
    return model;
}

} // namespace vell

namespace vell {

std::unique_ptr<LanguageModel> loadLiquidLanguageModel(LanguageModelConfiguration configuration,
                                                       const std::filesystem::path& folder) {
    auto model = std::make_unique<LiquidLanguageModel>(std::move(configuration));
    model->load(folder);
    return model;
}

} // namespace vell

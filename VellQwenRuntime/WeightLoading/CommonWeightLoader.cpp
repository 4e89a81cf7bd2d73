#include "VellQwenRuntime/WeightLoading/CommonWeightLoader.hpp"

#include "VellTensor/IO/Safetensors.hpp"
#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"

#include <initializer_list>
#include <string_view>
#include <vector>

namespace vell::CommonWeightLoader {

using tensor::array;
namespace nn = tensor::nn;

namespace {

std::string keyOf(const std::string& prefix, std::string_view name) {
    return prefix.empty() ? std::string(name) : prefix + "." + std::string(name);
}

// Sets the parameters named in `names` that the dictionary holds under the prefix, in one
// update; `adjust` may rewrite a tensor on the way (a layout transposition).
template <class Adjust>
void setFound(nn::Module& layer, const std::string& prefix, const TensorDictionary& weights,
              std::initializer_list<std::string_view> names, Adjust adjust) {
    nn::WeightMap found;
    for (std::string_view name : names) {
        const auto it = weights.find(keyOf(prefix, name));
        if (it == weights.end() || layer.parameter(std::string(name)) == nullptr)
            continue;
        found.emplace(std::string(name), adjust(name, it->second));
    }
    if (!found.empty())
        layer.update(found);
}

void setFound(nn::Module& layer, const std::string& prefix, const TensorDictionary& weights,
              std::initializer_list<std::string_view> names) {
    setFound(layer, prefix, weights, names, [](std::string_view, const array& a) { return a; });
}

bool isQuantizedLinear(const nn::Module& layer) {
    return dynamic_cast<const nn::QuantizedLinear*>(&layer) != nullptr;
}

void applyConvolution(nn::Module& layer, const std::string& prefix, const TensorDictionary& weights,
                      bool transpose, const std::vector<int>& axes) {
    setFound(layer, prefix, weights, {"weight", "bias"},
             [&](std::string_view name, const array& a) {
                 return transpose && name == "weight" ? tensor::transpose(a, axes) : a;
             });
}

std::vector<std::int64_t> shapeOf(const array& a) {
    return {a.shape().begin(), a.shape().end()};
}

} // namespace

TensorDictionary loadSafetensors(const std::filesystem::path& file) {
    return tensor::load_safetensors(file.string()).first;
}

TensorDictionary loadAllSafetensors(const std::filesystem::path& from,
                                    const std::optional<std::string>& prefix, bool stripPrefix) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(from)) {
        if (entry.path().extension() == ".safetensors")
            files.push_back(entry.path());
    }
    if (files.empty())
        throw WeightLoadingError::noWeightsFound(from);

    TensorDictionary merged;
    for (const auto& file : files) {
        for (auto& [key, value] : loadSafetensors(file))
            merged.insert_or_assign(key, std::move(value));
    }
    if (!prefix)
        return merged;
    TensorDictionary selected;
    for (auto& [key, value] : merged) {
        if (key.compare(0, prefix->size(), *prefix) != 0)
            continue;
        selected.emplace(stripPrefix ? key.substr(prefix->size()) : key, std::move(value));
    }
    return selected;
}

void applyLinearWeights(nn::Module& layer, const std::string& prefix,
                        const TensorDictionary& weights) {
    setFound(layer, prefix, weights, {"weight", "bias"});
}

void applyLayerNormWeights(nn::Module& layer, const std::string& prefix,
                           const TensorDictionary& weights) {
    setFound(layer, prefix, weights, {"weight", "bias"});
}

void applyRMSNormWeights(nn::Module& layer, const std::string& prefix,
                         const TensorDictionary& weights) {
    setFound(layer, prefix, weights, {"weight"});
}

void applyEmbeddingWeights(nn::Module& layer, const std::string& prefix,
                           const TensorDictionary& weights) {
    setFound(layer, prefix, weights, {"weight"});
}

void applyQuantizedLinearWeights(nn::Module& layer, const std::string& prefix,
                                 const TensorDictionary& weights) {
    if (isQuantizedLinear(layer)) {
        setFound(layer, prefix, weights, {"weight", "scales", "biases", "bias"});
    } else {
        setFound(layer, prefix, weights, {"weight", "bias"});
    }
}

void applyQuantizedEmbeddingWeights(PreQuantizedEmbedding& layer, const std::string& prefix,
                                    const TensorDictionary& weights) {
    setFound(layer, prefix, weights, {"weight", "scales", "biases"});
}

void applyMaybeQuantizedLinearWeights(nn::Module& layer, const std::string& prefix,
                                      const TensorDictionary& weights) {
    if (weights.count(keyOf(prefix, "scales")) && isQuantizedLinear(layer)) {
        applyQuantizedLinearWeights(layer, prefix, weights);
    } else {
        applyLinearWeights(layer, prefix, weights);
    }
}

void applyConv1dWeights(nn::Module& layer, const std::string& prefix,
                        const TensorDictionary& weights, bool transpose) {
    applyConvolution(layer, prefix, weights, transpose, {0, 2, 1});
}

void applyConvTransposed1dWeights(nn::Module& layer, const std::string& prefix,
                                  const TensorDictionary& weights, bool transpose) {
    applyConvolution(layer, prefix, weights, transpose, {1, 2, 0});
}

void applyQuantizedMLPWeights(QuantizedMLP& mlp, const std::string& prefix,
                              const TensorDictionary& weights) {
    applyQuantizedLinearWeights(*mlp.gateProj, keyOf(prefix, "gate_proj"), weights);
    applyQuantizedLinearWeights(*mlp.upProj, keyOf(prefix, "up_proj"), weights);
    applyQuantizedLinearWeights(*mlp.downProj, keyOf(prefix, "down_proj"), weights);
}

void applyMLPWeights(MLP& mlp, const std::string& prefix, const TensorDictionary& weights) {
    applyMaybeQuantizedLinearWeights(*mlp.gateProj, keyOf(prefix, "gate_proj"), weights);
    applyMaybeQuantizedLinearWeights(*mlp.upProj, keyOf(prefix, "up_proj"), weights);
    applyMaybeQuantizedLinearWeights(*mlp.downProj, keyOf(prefix, "down_proj"), weights);
}

void validateQuantizedWeights(const std::string& prefix, const TensorDictionary& weights,
                              std::int64_t rows, std::int64_t in, std::int64_t bits,
                              std::int64_t groupSize) {
    const auto weight = weights.find(keyOf(prefix, "weight"));
    if (weight == weights.end())
        throw QuantizedWeightMismatch::missingWeight(prefix);
    const auto scales = weights.find(keyOf(prefix, "scales"));
    if (scales == weights.end())
        throw QuantizedWeightMismatch::missingScales(prefix);

    const std::vector<std::int64_t> expectedWeight{rows, in * bits / 32};
    const std::vector<std::int64_t> actualWeight = shapeOf(weight->second);
    if (actualWeight != expectedWeight) {
        if (actualWeight.size() == 2 && actualWeight[0] == rows && in >= 1 &&
            (actualWeight[1] * 32) % in == 0) {
            throw QuantizedWeightMismatch::bits(prefix, bits, actualWeight[1] * 32 / in);
        }
        throw QuantizedWeightMismatch::shape(keyOf(prefix, "weight"), expectedWeight, actualWeight);
    }
    const std::vector<std::int64_t> expectedScales{rows, groupSize > 0 ? in / groupSize : 0};
    const std::vector<std::int64_t> actualScales = shapeOf(scales->second);
    if (actualScales != expectedScales) {
        if (actualScales.size() == 2 && actualScales[0] == rows && actualScales[1] >= 1 &&
            in % actualScales[1] == 0) {
            throw QuantizedWeightMismatch::groupSize(prefix, groupSize, in / actualScales[1]);
        }
        throw QuantizedWeightMismatch::shape(keyOf(prefix, "scales"), expectedScales, actualScales);
    }
    // A right-shaped tensor of the wrong element type would be read as garbage.
    if (weight->second.dtype() != tensor::uint32) {
        throw QuantizedWeightMismatch::dtype(keyOf(prefix, "weight"), "uint32",
                                             std::string(tensor::name_of(weight->second.dtype())));
    }
    if (!tensor::is_floating_point(scales->second.dtype())) {
        throw QuantizedWeightMismatch::dtype(keyOf(prefix, "scales"), "a floating-point type",
                                             std::string(tensor::name_of(scales->second.dtype())));
    }
}

void applyCheckedQuantizedLinearWeights(nn::QuantizedLinear& layer, const std::string& prefix,
                                        const TensorDictionary& weights) {
    const array& current = *layer.parameter("weight");
    const std::int64_t rows = current.shape(0);
    const std::int64_t in = current.shape(1) * 32 / layer.bits();
    validateQuantizedWeights(prefix, weights, rows, in, layer.bits(), layer.group_size());
    applyQuantizedLinearWeights(layer, prefix, weights);
}

void applyCheckedQuantizedEmbeddingWeights(PreQuantizedEmbedding& layer, const std::string& prefix,
                                           const TensorDictionary& weights) {
    validateQuantizedWeights(prefix, weights, layer.embeddingCount, layer.dimensions, layer.bits,
                             layer.groupSize);
    applyQuantizedEmbeddingWeights(layer, prefix, weights);
}

std::shared_ptr<nn::Module> makeMaybeQuantizedLinear(std::int64_t inputDimensions,
                                                     std::int64_t outputDimensions, bool bias,
                                                     std::int64_t groupSize, std::int64_t bits) {
    if (bits <= 0)
        return std::make_shared<nn::Linear>(inputDimensions, outputDimensions, bias);
    return std::make_shared<nn::QuantizedLinear>(inputDimensions, outputDimensions, bias,
                                                 static_cast<int>(groupSize),
                                                 static_cast<int>(bits));
}

} // namespace vell::CommonWeightLoader

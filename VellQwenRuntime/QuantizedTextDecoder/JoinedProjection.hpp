#pragma once

// Projections that read the same input joined row-wise into one quantised matrix (see
// QuantizedTextModel::joinProjections); shared by the decoder's sources.

#include "VellTensor/NN/Layers.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

#include <array>
#include <memory>
#include <vector>

namespace vell {

struct JoinedProjection {
    tensor::QuantizedMatrix matrix;
    int groupSize = 0;
    int bits = 0;
    std::vector<std::int64_t> firstRows; // of each layer in the joined rows, then the total
    // What each layer's weight, scales and biases pointed at when joined: a layer given other
    // weights since is no longer part of the product.
    std::vector<std::array<const void*, 3>> sources;

    static std::array<const void*, 3> sourcesOf(const tensor::nn::QuantizedLinear& layer) {
        return {layer.parameter("weight")->data<void>(), layer.parameter("scales")->data<void>(),
                layer.parameter("biases")->data<void>()};
    }

    bool current(const std::vector<tensor::nn::QuantizedLinear*>& layers) const {
        if (layers.size() != sources.size())
            return false;
        for (std::size_t i = 0; i < layers.size(); ++i) {
            if (sourcesOf(*layers[i]) != sources[i])
                return false;
        }
        return true;
    }

    // Null when the layers cannot share one product.
    static std::shared_ptr<const JoinedProjection>
    join(const std::vector<tensor::nn::QuantizedLinear*>& layers) {
        const tensor::nn::QuantizedLinear& first = *layers.front();
        const tensor::array& firstWeight = *first.parameter("weight");
        for (const tensor::nn::QuantizedLinear* layer : layers) {
            const tensor::array& weight = *layer->parameter("weight");
            if (layer->parameter("bias") != nullptr || layer->group_size() != first.group_size() ||
                layer->bits() != first.bits() || weight.ndim() != 2 ||
                weight.shape(1) != firstWeight.shape(1) || weight.dtype() != firstWeight.dtype() ||
                layer->parameter("scales")->dtype() != first.parameter("scales")->dtype() ||
                layer->parameter("biases")->dtype() != first.parameter("biases")->dtype())
                return nullptr;
        }
        auto joined = std::make_shared<JoinedProjection>();
        joined->groupSize = first.group_size();
        joined->bits = first.bits();
        std::vector<tensor::array> weights, scales, biases;
        std::int64_t rows = 0;
        for (const tensor::nn::QuantizedLinear* layer : layers) {
            joined->firstRows.push_back(rows);
            rows += layer->parameter("weight")->shape(0);
            weights.push_back(*layer->parameter("weight"));
            scales.push_back(*layer->parameter("scales"));
            biases.push_back(*layer->parameter("biases"));
        }
        joined->firstRows.push_back(rows);
        joined->matrix = {tensor::concatenate(weights, 0), tensor::concatenate(scales, 0),
                          tensor::concatenate(biases, 0)};
        weights.clear();
        scales.clear();
        biases.clear();
        for (std::size_t i = 0; i < layers.size(); ++i) {
            const std::int64_t from = joined->firstRows[i], to = joined->firstRows[i + 1];
            layers[i]->update({{"weight", tensor::slice(joined->matrix.w, 0, from, to)},
                               {"scales", tensor::slice(joined->matrix.scales, 0, from, to)},
                               {"biases", tensor::slice(joined->matrix.biases, 0, from, to)}});
            joined->sources.push_back(sourcesOf(*layers[i]));
        }
        return joined;
    }
};

} // namespace vell

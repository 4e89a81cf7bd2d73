#include "VellQwenRuntime/QuantizedTextDecoder/PreQuantizedEmbedding.hpp"

#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

namespace vell {

using tensor::array;

PreQuantizedEmbedding::PreQuantizedEmbedding(std::int64_t embeddingCount, std::int64_t dimensions,
                                             std::int64_t groupSize, std::int64_t bits)
    : groupSize(groupSize), bits(bits), embeddingCount(embeddingCount), dimensions(dimensions) {
    register_parameter("weight",
                       tensor::zeros({embeddingCount, dimensions * bits / 32}, tensor::uint32));
    register_parameter("scales",
                       tensor::zeros({embeddingCount, dimensions / groupSize}, tensor::bfloat16));
    register_parameter("biases",
                       tensor::zeros({embeddingCount, dimensions / groupSize}, tensor::bfloat16));
}

array PreQuantizedEmbedding::operator()(const array& ids) {
    tensor::Shape shape = ids.shape();
    const array flat = tensor::reshape(ids, {-1});
    const array rows = tensor::dequantize(tensor::take(param("weight"), flat, 0),
                                          tensor::take(param("scales"), flat, 0),
                                          tensor::take(param("biases"), flat, 0),
                                          static_cast<int>(groupSize), static_cast<int>(bits));
    shape.push_back(-1);
    return tensor::reshape(rows, shape);
}

array PreQuantizedEmbedding::asLinear(const array& x) const {
    return tensor::quantized_matmul(x, param("weight"), param("scales"), param("biases"), true,
                                    static_cast<int>(groupSize), static_cast<int>(bits));
}

} // namespace vell

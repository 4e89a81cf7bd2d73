#include "VellTensor/NN/Layers.hpp"

#include "VellTensor/Ops/Fast.hpp"
#include "VellTensor/Ops/Ops.hpp"
#include "VellTensor/Quant/Quantize.hpp"

namespace vell::tensor::nn {

namespace {

void checkQuantizable(std::int64_t in, int group_size, int bits) {
    if (in % group_size != 0 || (in * bits) % 32 != 0) {
        throw TensorError("A width of " + std::to_string(in) +
                          " cannot be quantised in groups of " + std::to_string(group_size) +
                          " at " + std::to_string(bits) + " bits");
    }
}

} // namespace

Linear::Linear(std::int64_t input_dims, std::int64_t output_dims, bool bias)
    : in_(input_dims), out_(output_dims) {
    register_parameter("weight", zeros({output_dims, input_dims}));
    if (bias)
        register_parameter("bias", zeros({output_dims}));
}

array Linear::operator()(const array& x) {
    array y = matmul(x, transpose(param("weight")));
    return has_param("bias") ? add(y, param("bias")) : y;
}

QuantizedLinear::QuantizedLinear(std::int64_t input_dims, std::int64_t output_dims, bool bias,
                                 int group_size, int bits)
    : group_size_(group_size), bits_(bits) {
    checkQuantizable(input_dims, group_size, bits);
    register_parameter("weight", zeros({output_dims, input_dims * bits / 32}, uint32));
    register_parameter("scales", zeros({output_dims, input_dims / group_size}));
    register_parameter("biases", zeros({output_dims, input_dims / group_size}));
    if (bias)
        register_parameter("bias", zeros({output_dims}));
}

std::shared_ptr<QuantizedLinear> QuantizedLinear::from_linear(const Linear& linear, int group_size,
                                                              int bits) {
    auto layer = std::make_shared<QuantizedLinear>(linear.input_dims(), linear.output_dims(),
                                                   linear.has_bias(), group_size, bits);
    auto [w, s, b] = quantize(*linear.parameter("weight"), group_size, bits);
    WeightMap values{{"weight", w}, {"scales", s}, {"biases", b}};
    if (linear.has_bias())
        values.emplace("bias", *linear.parameter("bias"));
    layer->update(values);
    return layer;
}

array QuantizedLinear::operator()(const array& x) {
    array y = quantized_matmul(x, param("weight"), param("scales"), param("biases"), true,
                               group_size_, bits_);
    return has_param("bias") ? add(y, param("bias")) : y;
}

Embedding::Embedding(std::int64_t count, std::int64_t dims) : count_(count), dims_(dims) {
    register_parameter("weight", zeros({count, dims}));
}

array Embedding::operator()(const array& ids) {
    return take(param("weight"), ids, 0);
}

array Embedding::as_linear(const array& x) const {
    return matmul(x, transpose(param("weight")));
}

QuantizedEmbedding::QuantizedEmbedding(std::int64_t count, std::int64_t dims, int group_size,
                                       int bits)
    : count_(count), dims_(dims), group_size_(group_size), bits_(bits) {
    checkQuantizable(dims, group_size, bits);
    register_parameter("weight", zeros({count, dims * bits / 32}, uint32));
    register_parameter("scales", zeros({count, dims / group_size}));
    register_parameter("biases", zeros({count, dims / group_size}));
}

array QuantizedEmbedding::operator()(const array& ids) {
    const array w = take(param("weight"), ids, 0);
    const array s = take(param("scales"), ids, 0);
    const array b = take(param("biases"), ids, 0);
    return dequantize(w, s, b, group_size_, bits_);
}

array QuantizedEmbedding::as_linear(const array& x) const {
    return quantized_matmul(x, param("weight"), param("scales"), param("biases"), true, group_size_,
                            bits_);
}

LayerNorm::LayerNorm(std::int64_t dims, float eps, bool affine, bool bias) : eps_(eps) {
    if (affine) {
        register_parameter("weight", ones({dims}));
        if (bias)
            register_parameter("bias", zeros({dims}));
    }
}

array LayerNorm::operator()(const array& x) {
    std::optional<array> w, b;
    if (has_param("weight"))
        w = param("weight");
    if (has_param("bias"))
        b = param("bias");
    return fast::layer_norm(x, w, b, eps_);
}

RMSNorm::RMSNorm(std::int64_t dims, float eps) : eps_(eps) {
    register_parameter("weight", ones({dims}));
}

array RMSNorm::operator()(const array& x) {
    return fast::rms_norm(x, param("weight"), eps_);
}

BatchNorm::BatchNorm(std::int64_t features, float eps) : eps_(eps) {
    register_parameter("weight", ones({features}));
    register_parameter("bias", zeros({features}));
    register_parameter("running_mean", zeros({features}));
    register_parameter("running_var", ones({features}));
}

array BatchNorm::operator()(const array& x) {
    return batch_norm(x, param("running_mean"), param("running_var"), param("weight"),
                      param("bias"), eps_);
}

Conv1d::Conv1d(std::int64_t in, std::int64_t out, int kernel, int stride, int padding, int dilation,
               int groups, bool bias)
    : stride_(stride), padding_(padding), dilation_(dilation), groups_(groups) {
    if (groups < 1 || in % groups != 0)
        throw TensorError("Conv1d input channels must divide into the groups");
    register_parameter("weight", zeros({out, kernel, in / groups}));
    if (bias)
        register_parameter("bias", zeros({out}));
}

array Conv1d::operator()(const array& x) {
    array y = conv1d(x, param("weight"), stride_, padding_, dilation_, groups_);
    return has_param("bias") ? add(y, param("bias")) : y;
}

ConvTranspose1d::ConvTranspose1d(std::int64_t in, std::int64_t out, int kernel, int stride,
                                 int padding, int dilation, int output_padding, bool bias)
    : stride_(stride), padding_(padding), dilation_(dilation), output_padding_(output_padding) {
    register_parameter("weight", zeros({out, kernel, in}));
    if (bias)
        register_parameter("bias", zeros({out}));
}

array ConvTranspose1d::operator()(const array& x) {
    array y = conv_transpose1d(x, param("weight"), stride_, padding_, dilation_, output_padding_);
    return has_param("bias") ? add(y, param("bias")) : y;
}

Conv2d::Conv2d(std::int64_t in, std::int64_t out, std::pair<int, int> kernel,
               std::pair<int, int> stride, std::pair<int, int> padding,
               std::pair<int, int> dilation, int groups, bool bias)
    : stride_(stride), padding_(padding), dilation_(dilation), groups_(groups) {
    if (groups < 1 || in % groups != 0)
        throw TensorError("Conv2d input channels must divide into the groups");
    register_parameter("weight", zeros({out, kernel.first, kernel.second, in / groups}));
    if (bias)
        register_parameter("bias", zeros({out}));
}

array Conv2d::operator()(const array& x) {
    array y = conv2d(x, param("weight"), stride_, padding_, dilation_, groups_);
    return has_param("bias") ? add(y, param("bias")) : y;
}

} // namespace vell::tensor::nn

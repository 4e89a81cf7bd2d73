#pragma once

#include "VellTensor/NN/Module.hpp"

#include <optional>
#include <utility>

namespace vell::tensor::nn {

// New layers hold zero placeholders of their final shapes (float32) until weights are loaded.

// y = x · Wᵀ + b, weight [out, in], bias [out].
class Linear : public Module {
public:
    Linear(std::int64_t input_dims, std::int64_t output_dims, bool bias = true);
    std::string_view kind() const override { return "Linear"; }
    array operator()(const array& x) override;
    std::int64_t input_dims() const noexcept { return in_; }
    std::int64_t output_dims() const noexcept { return out_; }
    bool has_bias() const { return has_param("bias"); }

private:
    std::int64_t in_, out_;
};

// Linear with affine-quantised weights: weight (uint32 [out, in · bits / 32]), scales and
// biases ([out, in / group_size]), optional bias [out].
class QuantizedLinear : public Module {
public:
    QuantizedLinear(std::int64_t input_dims, std::int64_t output_dims, bool bias, int group_size,
                    int bits);
    // Quantises a plain layer's current weights.
    static std::shared_ptr<QuantizedLinear> from_linear(const Linear& linear, int group_size,
                                                        int bits);
    std::string_view kind() const override { return "QuantizedLinear"; }
    array operator()(const array& x) override;
    int group_size() const noexcept { return group_size_; }
    int bits() const noexcept { return bits_; }

private:
    int group_size_, bits_;
};

// Rows of weight [count, dims] by id; as_linear multiplies by the table (tied output head).
class Embedding : public Module {
public:
    Embedding(std::int64_t count, std::int64_t dims);
    std::string_view kind() const override { return "Embedding"; }
    array operator()(const array& ids) override;
    array as_linear(const array& x) const;
    std::int64_t count() const noexcept { return count_; }
    std::int64_t dims() const noexcept { return dims_; }

private:
    std::int64_t count_, dims_;
};

// Quantised table: only the looked-up rows are dequantised; as_linear multiplies by the packed
// table without expanding it. Rows come out in the dtype of the scales.
class QuantizedEmbedding : public Module {
public:
    QuantizedEmbedding(std::int64_t count, std::int64_t dims, int group_size, int bits);
    std::string_view kind() const override { return "QuantizedEmbedding"; }
    array operator()(const array& ids) override;
    array as_linear(const array& x) const;
    int group_size() const noexcept { return group_size_; }
    int bits() const noexcept { return bits_; }

private:
    std::int64_t count_, dims_;
    int group_size_, bits_;
};

class LayerNorm : public Module {
public:
    explicit LayerNorm(std::int64_t dims, float eps = 1e-5f, bool affine = true, bool bias = true);
    std::string_view kind() const override { return "LayerNorm"; }
    array operator()(const array& x) override;

private:
    float eps_;
};

class RMSNorm : public Module {
public:
    explicit RMSNorm(std::int64_t dims, float eps = 1e-5f);
    std::string_view kind() const override { return "RMSNorm"; }
    array operator()(const array& x) override;
    float eps() const noexcept { return eps_; }

private:
    float eps_;
};

// Inference batch normalisation over the last axis with stored statistics
// (weight, bias, running_mean, running_var).
class BatchNorm : public Module {
public:
    explicit BatchNorm(std::int64_t features, float eps = 1e-5f);
    std::string_view kind() const override { return "BatchNorm"; }
    array operator()(const array& x) override;

private:
    float eps_;
};

// Channels-last convolutions; weight [out, k, in / groups] and [out, kh, kw, in / groups].
class Conv1d : public Module {
public:
    Conv1d(std::int64_t in, std::int64_t out, int kernel, int stride = 1, int padding = 0,
           int dilation = 1, int groups = 1, bool bias = true);
    std::string_view kind() const override { return "Conv1d"; }
    array operator()(const array& x) override;

private:
    int stride_, padding_, dilation_, groups_;
};

// weight [out, k, in]; the checkpoint layout [in, out, k] is transposed with axes (1, 2, 0).
class ConvTranspose1d : public Module {
public:
    ConvTranspose1d(std::int64_t in, std::int64_t out, int kernel, int stride = 1, int padding = 0,
                    int dilation = 1, int output_padding = 0, bool bias = true);
    std::string_view kind() const override { return "ConvTranspose1d"; }
    array operator()(const array& x) override;

private:
    int stride_, padding_, dilation_, output_padding_;
};

class Conv2d : public Module {
public:
    Conv2d(std::int64_t in, std::int64_t out, std::pair<int, int> kernel,
           std::pair<int, int> stride = {1, 1}, std::pair<int, int> padding = {0, 0},
           std::pair<int, int> dilation = {1, 1}, int groups = 1, bool bias = true);
    std::string_view kind() const override { return "Conv2d"; }
    array operator()(const array& x) override;

private:
    std::pair<int, int> stride_, padding_, dilation_;
    int groups_;
};

} // namespace vell::tensor::nn

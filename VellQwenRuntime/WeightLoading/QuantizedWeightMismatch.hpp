#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace vell {

// A quantized tensor of a checkpoint that does not fit the layer it is meant for. The message
// names the tensor and, where the packing reveals it, the bit width or group size the
// checkpoint was really written with.
class QuantizedWeightMismatch : public QwenRuntimeError {
public:
    enum class Case { missingWeight, missingScales, bits, groupSize, shape, dtype };

    // `tensor` is the layer prefix, except for `shape` and `dtype`, where it names the tensor.
    static QuantizedWeightMismatch missingWeight(std::string tensor);
    static QuantizedWeightMismatch missingScales(std::string tensor);
    static QuantizedWeightMismatch bits(std::string tensor, std::int64_t declared,
                                        std::int64_t implied);
    static QuantizedWeightMismatch groupSize(std::string tensor, std::int64_t declared,
                                             std::int64_t implied);
    static QuantizedWeightMismatch shape(std::string tensor, std::vector<std::int64_t> expected,
                                         std::vector<std::int64_t> actual);
    // A tensor stored with an element type its layer cannot read (packed words that are not
    // uint32, scales that are not floating point).
    static QuantizedWeightMismatch dtype(std::string tensor, std::string expected,
                                         std::string actual);

    Case errorCase() const noexcept { return case_; }
    const std::string& tensor() const noexcept { return tensor_; }
    std::int64_t declared() const noexcept { return declared_; }
    std::int64_t implied() const noexcept { return implied_; }
    const std::vector<std::int64_t>& expected() const noexcept { return expected_; }
    const std::vector<std::int64_t>& actual() const noexcept { return actual_; }

private:
    QuantizedWeightMismatch(Case errorCase, std::string tensor, std::string message);

    Case case_;
    std::string tensor_;
    std::int64_t declared_ = 0;
    std::int64_t implied_ = 0;
    std::vector<std::int64_t> expected_;
    std::vector<std::int64_t> actual_;
};

} // namespace vell

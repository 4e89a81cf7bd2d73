#include "VellQwenRuntime/WeightLoading/QuantizedWeightMismatch.hpp"

namespace vell {

namespace {

std::string listText(const std::vector<std::int64_t>& values) {
    std::string text = "[";
    for (std::size_t i = 0; i < values.size(); ++i)
        text += (i ? ", " : "") + std::to_string(values[i]);
    return text + "]";
}

} // namespace

QuantizedWeightMismatch::QuantizedWeightMismatch(Case errorCase, std::string tensor,
                                                 std::string message)
    : QwenRuntimeError(DiagnosticCause::Reason::modelWeightsInvalid, std::move(message)),
      case_(errorCase), tensor_(std::move(tensor)) {}

QuantizedWeightMismatch QuantizedWeightMismatch::missingWeight(std::string tensor) {
    std::string message = "Quantized weight missing from checkpoint: " + tensor + ".weight";
    return QuantizedWeightMismatch(Case::missingWeight, std::move(tensor), std::move(message));
}

QuantizedWeightMismatch QuantizedWeightMismatch::missingScales(std::string tensor) {
    std::string message =
        "Quantized weight " + tensor + ".weight has no matching " + tensor + ".scales";
    return QuantizedWeightMismatch(Case::missingScales, std::move(tensor), std::move(message));
}

QuantizedWeightMismatch QuantizedWeightMismatch::bits(std::string tensor, std::int64_t declared,
                                                      std::int64_t implied) {
    const std::string d = std::to_string(declared);
    std::string message =
        "Quantization mismatch at " + tensor + ": config declares " + d +
        "-bit weights but the checkpoint is packed " + std::to_string(implied) +
        "-bit. Fix the model config's quantization_bits rather than loading it as " + d + "-bit.";
    QuantizedWeightMismatch error(Case::bits, std::move(tensor), std::move(message));
    error.declared_ = declared;
    error.implied_ = implied;
    return error;
}

QuantizedWeightMismatch QuantizedWeightMismatch::groupSize(std::string tensor,
                                                           std::int64_t declared,
                                                           std::int64_t implied) {
    std::string message = "Quantization mismatch at " + tensor + ": config declares group size " +
                          std::to_string(declared) + " but the checkpoint's scales imply " +
                          std::to_string(implied) +
                          ". Fix the model config's quantization_group_size.";
    QuantizedWeightMismatch error(Case::groupSize, std::move(tensor), std::move(message));
    error.declared_ = declared;
    error.implied_ = implied;
    return error;
}

QuantizedWeightMismatch QuantizedWeightMismatch::shape(std::string tensor,
                                                       std::vector<std::int64_t> expected,
                                                       std::vector<std::int64_t> actual) {
    std::string message = "Weight shape mismatch at " + tensor + ": expected " +
                          listText(expected) + ", got " + listText(actual);
    QuantizedWeightMismatch error(Case::shape, std::move(tensor), std::move(message));
    error.expected_ = std::move(expected);
    error.actual_ = std::move(actual);
    return error;
}

QuantizedWeightMismatch QuantizedWeightMismatch::dtype(std::string tensor, std::string expected,
                                                       std::string actual) {
    std::string message =
        "Weight type mismatch at " + tensor + ": expected " + expected + ", got " + actual;
    return QuantizedWeightMismatch(Case::dtype, std::move(tensor), std::move(message));
}

} // namespace vell

#pragma once

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <filesystem>
#include <string>

namespace vell {

// A model folder whose weight files cannot be used.
class WeightLoadingError : public QwenRuntimeError {
public:
    enum class Case { noWeightsFound, incompatibleWeights, missingRequiredWeight };

    // "No safetensors files found in: <folder>"
    static WeightLoadingError noWeightsFound(const std::filesystem::path& folder);
    // "Incompatible weights: <text>"
    static WeightLoadingError incompatibleWeights(std::string text);
    // "Missing required weight: <text>"
    static WeightLoadingError missingRequiredWeight(std::string text);

    Case errorCase() const noexcept { return case_; }
    // The folder's path or the text the error was made with.
    const std::string& payload() const noexcept { return payload_; }

private:
    WeightLoadingError(Case errorCase, std::string payload, std::string message);

    Case case_;
    std::string payload_;
};

} // namespace vell

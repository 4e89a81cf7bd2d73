#include "VellQwenRuntime/WeightLoading/WeightLoadingError.hpp"

namespace vell {

namespace {

DiagnosticCause::Reason reasonOf(WeightLoadingError::Case errorCase) {
    return errorCase == WeightLoadingError::Case::noWeightsFound
               ? DiagnosticCause::Reason::modelFilesMissing
               : DiagnosticCause::Reason::modelWeightsInvalid;
}

} // namespace

WeightLoadingError::WeightLoadingError(Case errorCase, std::string payload, std::string message)
    : QwenRuntimeError(reasonOf(errorCase), std::move(message)), case_(errorCase),
      payload_(std::move(payload)) {}

WeightLoadingError WeightLoadingError::noWeightsFound(const std::filesystem::path& folder) {
    return WeightLoadingError(Case::noWeightsFound, folder.string(),
                              "No safetensors files found in: " + folder.string());
}

WeightLoadingError WeightLoadingError::incompatibleWeights(std::string text) {
    std::string message = "Incompatible weights: " + text;
    return WeightLoadingError(Case::incompatibleWeights, std::move(text), std::move(message));
}

WeightLoadingError WeightLoadingError::missingRequiredWeight(std::string text) {
    std::string message = "Missing required weight: " + text;
    return WeightLoadingError(Case::missingRequiredWeight, std::move(text), std::move(message));
}

} // namespace vell

#pragma once

// One progress report of a model preparation (or of long work an engine does), passed to
// every engine progress callback.

#include "VellCore/JSON/JSONFwd.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace vell {

// The step a progress value belongs to. Raw values are the case names.
enum class ModelPreparationPhase { checking, listing, downloading, compiling, warming, ready };

std::string_view rawValue(ModelPreparationPhase phase);
template <class E> std::optional<E> fromRawValue(std::string_view text);
template <>
std::optional<ModelPreparationPhase> fromRawValue<ModelPreparationPhase>(std::string_view text);
void encode(JSONEncoder& encoder, ModelPreparationPhase phase);
void decode(const JSONDecoder& decoder, ModelPreparationPhase& phase);

// Equatable, not hashable. Values are kept as given (a fraction of 1.5 stays 1.5).
struct ModelPreparationProgress {
    // Completed share of the step, 0…1; absent for an indeterminate step.
    std::optional<double> fractionCompleted;
    ModelPreparationPhase phase = ModelPreparationPhase::checking;
    // A short text for the user ("Checking Parakeet English", "Model ready").
    std::string message;

    friend bool operator==(const ModelPreparationProgress&,
                           const ModelPreparationProgress&) = default;
};

// "fractionCompleted" left out when absent, missing or null reads as absent.
void encode(JSONEncoder& encoder, const ModelPreparationProgress& progress);
void decode(const JSONDecoder& decoder, ModelPreparationProgress& progress);

} // namespace vell

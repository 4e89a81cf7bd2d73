#pragma once

// The Qwen runtime's errors in the failure vocabulary. Every error of the runtime derives from
// `QwenRuntimeError` and states the reason it classifies to; the classification keeps that
// reason with no domain and no code:
//
//   Qwen3ASRLoadError (any case)                               modelFilesMissing
//   TokenizerError (any case)                                  modelTokenizerInvalid
//   WeightLoadingError: noWeightsFound                         modelFilesMissing
//                       any other case                         modelWeightsInvalid
//   QuantizedWeightMismatch (any case)                         modelWeightsInvalid
//   QwenAlignmentError: weightMismatch                         modelWeightsInvalid
//                       missingWeightKeys, missingWeights      modelFilesMissing
//                       invalidTiming, invalidInput,
//                       unencodableText                        alignmentFailed
//                       unloaded                               runtimeLoadFailed
//   Qwen3ASRRecognitionError (a recognition call refused)      recognitionFailed
//
// Any other error has no cause here. Pure; any thread.

#include "VellQwenRuntime/Errors/QwenRuntimeError.hpp"

#include <exception>
#include <optional>

namespace vell::QwenFailureClassification {

// The cause of an error of the Qwen runtime; nullopt for every other error. Never throws.
std::optional<DiagnosticCause> cause(const std::exception& error);

// Adds `cause` to the application's failure classification (AppFailureClassifier). Called once
// by whoever composes a program that runs the Qwen runtime; calling it again changes nothing.
void registerClassifier();

} // namespace vell::QwenFailureClassification

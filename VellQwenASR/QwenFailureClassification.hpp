#pragma once

// The Qwen runtime's errors in the failure vocabulary. Every error of the runtime (loading,
// tokenizer, weights, forced alignment) derives from `QwenRuntimeError` and states the reason
// it classifies to; the classification keeps that reason with no domain and no code:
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
// Any other error has no cause here. Kept header-only (the errors state their own reasons) so
// that the application's classifier can ask without linking the runtime.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <exception>
#include <optional>
#include <string>
#include <utility>

namespace vell {

class QwenRuntimeError : public Error {
public:
    QwenRuntimeError(DiagnosticCause::Reason reason, std::string message)
        : Error(std::move(message)), reason_(reason) {}
    DiagnosticCause::Reason classifiedReason() const { return reason_; }

private:
    DiagnosticCause::Reason reason_;
};

namespace QwenFailureClassification {

// The cause of an error of the Qwen runtime; nullopt for every other error. Never throws.
inline std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* qwen = dynamic_cast<const QwenRuntimeError*>(&error)) {
        return DiagnosticCause(qwen->classifiedReason(), DiagnosticCause::Domain::none,
                               std::nullopt);
    }
    return std::nullopt;
}

} // namespace QwenFailureClassification
} // namespace vell

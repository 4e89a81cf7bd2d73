#include "VellQwenRuntime/Errors/QwenFailureClassification.hpp"

#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

namespace vell::QwenFailureClassification {

std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* qwen = dynamic_cast<const QwenRuntimeError*>(&error)) {
        return DiagnosticCause(qwen->classifiedReason(), DiagnosticCause::Domain::none,
                               std::nullopt);
    }
    return std::nullopt;
}

void registerClassifier() {
    AppFailureClassifier::registerModuleClassifier(&cause);
}

} // namespace vell::QwenFailureClassification

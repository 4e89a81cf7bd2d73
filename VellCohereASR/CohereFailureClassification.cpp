#include "VellCohereASR/CohereFailureClassification.hpp"

#include "VellCohereRuntime/Errors/CohereTranscribeError.hpp"
#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

namespace vell::CohereFailureClassification {
namespace {

using Reason = DiagnosticCause::Reason;

Reason reason(CohereTranscribeError::Case errorCase) {
    using C = CohereTranscribeError::Case;
    switch (errorCase) {
    case C::missingFile:
        return Reason::modelFilesMissing;
    case C::incompatibleCheckpoint:
        return Reason::modelWeightsInvalid;
    case C::invalidQuantization:
    case C::invalidConfiguration:
        return Reason::modelConfigurationInvalid;
    case C::invalidTokenizer:
        return Reason::modelTokenizerInvalid;
    case C::invalidAudio:
        return Reason::audioFormatInvalid;
    case C::tokenLimitReached:
        return Reason::modelOutputLimit;
    }
    return Reason::unknown;
}

} // namespace

std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const CohereTranscribeError*>(&error)) {
        return DiagnosticCause::plain(reason(typed->errorCase()));
    }
    return std::nullopt;
}

void registerClassifier() {
    AppFailureClassifier::registerModuleClassifier(&cause);
}

} // namespace vell::CohereFailureClassification

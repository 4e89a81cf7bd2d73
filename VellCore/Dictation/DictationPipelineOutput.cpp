#include "VellCore/Dictation/DictationPipelineOutput.hpp"

namespace vell {

DiagnosticCause historyFailureCause(const std::optional<DiagnosticCause>& classification) {
    if (classification) {
        return *classification;
    }
    return DiagnosticCause(DiagnosticCause::Reason::expectedOutcome, DiagnosticCause::Domain::none,
                           std::nullopt);
}

} // namespace vell

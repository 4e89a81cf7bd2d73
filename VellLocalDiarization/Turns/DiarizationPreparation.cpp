#include "VellLocalDiarization/Turns/DiarizationPreparation.hpp"

#include "VellCore/Concurrency/Cancellation.hpp"
#include "VellCore/Diagnostics/VellError.hpp"

namespace vell::DiarizationPreparation {

ModelPreparationProgress ready() {
    return {1.0, ModelPreparationPhase::ready, "Diarization model ready"};
}

ModelPreparationProgress checking(const std::string& displayName) {
    return {std::nullopt, ModelPreparationPhase::checking, "Checking " + displayName};
}

void report(const ModelPreparationProgressHandler& progress,
            const ModelPreparationProgress& value) {
    if (progress) {
        progress(value);
    }
}

Task<bool> waitForOtherPreparation(const EngineReadiness& state, Clock& clock,
                                   std::function<bool()> isLoaded) {
    while (state.kind() == EngineReadiness::Case::preparing) {
        checkCancellation();
        co_await clock.sleep(pollSeconds);
        if (const std::string* message = state.failureMessage()) {
            throw VellError::modelUnavailable(
                *message, DiagnosticCause::plain(DiagnosticCause::Reason::coreMLLoadFailed));
        }
        if (state.kind() != EngineReadiness::Case::preparing && isLoaded()) {
            co_return true;
        }
    }
    co_return false;
}

} // namespace vell::DiarizationPreparation

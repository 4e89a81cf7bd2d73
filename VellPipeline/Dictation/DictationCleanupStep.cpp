#include "VellPipeline/Dictation/DictationCleanupStep.hpp"

#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Dictation/DictationCleanupRequest.hpp"
#include "VellCore/Foundation/Error.hpp"
#include "VellCore/Protocols/DictationCleanupEngine.hpp"
#include "VellCore/Text/Whitespace.hpp"

#include <exception>
#include <utility>

namespace vell {

namespace {

using Reason = DiagnosticCause::Reason;

} // namespace

Task<DictationCleanupStepResult> applyDictationCleanup(
    std::string text, DictationStyle style, std::shared_ptr<DictationCleanupEngine> engine,
    std::function<Task<void>()> preparation, std::string requestedModelID,
    std::string requestedRevision, std::function<void(const PipelineProgress&)> progress,
    const Clock& wallClock) {
    if (style == DictationStyle::none) {
        co_return DictationCleanupStepResult{std::move(text), std::nullopt, std::nullopt,
                                             std::nullopt};
    }
    const double started = wallClock.now();
    const auto request = DictationCleanupRequest::of(text, style);

    DictationCleanupProvenance provenance;
    provenance.style = style;
    provenance.structure = request.structure();
    provenance.context = request.context();
    const auto finished = [&](DictationCleanupOutcome outcome) {
        provenance.outcome = outcome;
        provenance.processingDuration = wallClock.now() - started;
        return provenance;
    };

    if (!engine) {
        provenance.modelID = std::move(requestedModelID);
        provenance.modelRevision = std::move(requestedRevision);
        provenance.adapterVersion = "unavailable";
        co_return DictationCleanupStepResult{
            std::move(text), finished(DictationCleanupOutcome::modelUnavailable),
            DictationCleanupFailureReason::modelUnavailable,
            DiagnosticCause::plain(Reason::cleanupModelUnavailable)};
    }
    provenance.modelID = engine->modelID();
    provenance.modelRevision = engine->modelRevision();
    provenance.adapterVersion = engine->adapterVersion();

    progress(PipelineProgress::cleaning());

    std::exception_ptr preparationError;
    try {
        if (preparation) {
            co_await preparation();
        }
        checkCancellation();
    } catch (...) {
        preparationError = std::current_exception();
    }
    if (preparationError) {
        if (isCancellation(preparationError)) {
            std::rethrow_exception(preparationError);
        }
        co_return DictationCleanupStepResult{
            std::move(text), finished(DictationCleanupOutcome::generationFailed),
            DictationCleanupFailureReason::preparationFailed,
            causeAtStage(Reason::cleanupPreparationFailed, preparationError)};
    }

    std::exception_ptr generationError;
    std::string cleaned;
    try {
        auto forward = [progress](const ModelPreparationProgress& value) {
            progress(PipelineProgress::cleaning(value));
        };
        const std::string answer = co_await engine->clean(request, std::move(forward));
        cleaned = std::string(text::trimmingWhitespacesAndNewlines(answer));
        checkCancellation();
        if (cleaned.empty()) {
            throw DictationCleanupError::rejectedOutput(DictationCleanupFailureReason::emptyOutput);
        }
    } catch (...) {
        generationError = std::current_exception();
    }
    if (generationError) {
        if (isCancellation(generationError)) {
            std::rethrow_exception(generationError);
        }
        try {
            std::rethrow_exception(generationError);
        } catch (const DictationCleanupError& rejected) {
            co_return DictationCleanupStepResult{std::move(text),
                                                 finished(DictationCleanupOutcome::outputRejected),
                                                 rejected.failureReason(), std::nullopt};
        } catch (...) {
        }
        co_return DictationCleanupStepResult{
            std::move(text), finished(DictationCleanupOutcome::generationFailed),
            DictationCleanupFailureReason::generationFailed,
            causeAtStage(Reason::cleanupGenerationFailed, generationError)};
    }
    co_return DictationCleanupStepResult{
        std::move(cleaned), finished(DictationCleanupOutcome::applied), std::nullopt, std::nullopt};
}

} // namespace vell

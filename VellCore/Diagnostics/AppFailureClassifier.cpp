#include "VellCore/Diagnostics/AppFailureClassifier.hpp"

#include "VellCore/Calendar/GoogleCalendarError.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Models/ModelManifestCatalog.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace vell::AppFailureClassifier {
namespace {

using Reason = DiagnosticCause::Reason;
using Cause = std::optional<DiagnosticCause>;

Cause reportableOnly(const DiagnosticCause& cause) {
    return cause.isReportable() ? Cause(cause) : std::nullopt;
}

Cause calendar(const GoogleCalendarError& error) {
    using C = GoogleCalendarError::Case;
    switch (error.errorCase()) {
    case C::authorizationFailed:
    case C::requestFailed:
        return error.cause() ? reportableOnly(*error.cause())
                             : Cause(DiagnosticCause::plain(Reason::unavailable));
    case C::configurationMissing:
        return DiagnosticCause::plain(Reason::calendarConfigurationMissing);
    case C::authorizationCancelled:
    case C::reauthenticationRequired:
        return std::nullopt;
    }
    return std::nullopt;
}

// Registered once at start-up and read on every classification: a copy is taken under the lock
// so that no classifier runs inside it.
struct Registry {
    std::mutex mutex;
    std::vector<ModuleClassifier> classifiers;
};

Registry& registry() {
    static Registry value;
    return value;
}

std::vector<ModuleClassifier> moduleClassifiers() {
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    return shared.classifiers;
}

} // namespace

void registerModuleClassifier(ModuleClassifier classifier) {
    if (!classifier) {
        return;
    }
    Registry& shared = registry();
    const std::lock_guard lock(shared.mutex);
    if (std::find(shared.classifiers.begin(), shared.classifiers.end(), classifier) ==
        shared.classifiers.end()) {
        shared.classifiers.push_back(classifier);
    }
}

std::optional<DiagnosticCause> cause(const std::exception& error) {
    if (const auto* typed = dynamic_cast<const GoogleCalendarError*>(&error)) {
        return calendar(*typed);
    }
    if (dynamic_cast<const ModelManifestCatalog::LoadFailure*>(&error) ||
        dynamic_cast<const ModelManifestCatalog::CouplingFailure*>(&error)) {
        return DiagnosticCause::plain(Reason::modelConfigurationInvalid);
    }
    for (const ModuleClassifier classifier : moduleClassifiers()) {
        if (const Cause stated = classifier(error)) {
            return reportableOnly(*stated);
        }
    }
    // Unchanged, reportable or not: the generic classification has its own rules for that.
    return classifyFailure(error);
}

std::optional<DiagnosticCause> cause(const std::exception_ptr& error) {
    try {
        if (error) {
            std::rethrow_exception(error);
        }
    } catch (const std::exception& e) {
        return cause(e);
    } catch (...) {
    }
    return classifyFailure(error);
}

DiagnosticCause causeAtStage(Reason reason, const std::exception_ptr& error) {
    return vell::causeAtStage(reason, error, [](const std::exception& e) { return cause(e); });
}

const Classifier& classifier() {
    static const Classifier value = [](const std::exception& error) { return cause(error); };
    return value;
}

const std::unordered_set<Reason>& microphoneCaptureReasons() {
    static const std::unordered_set<Reason> reasons = {
        Reason::microphoneUnavailable,
        Reason::microphoneDeviceMissing,
        Reason::microphoneInputFailed,
        Reason::microphoneInputRejected,
        Reason::microphoneFileOutputRejected,
        Reason::microphonePCMOutputRejected,
        Reason::microphoneStartFailed,
        Reason::microphoneStartupTimeout,
        Reason::microphoneEndedDuringStartup,
        Reason::microphonePCMDecodeFailed,
        Reason::microphonePCMStalled,
        Reason::captureAlreadyActive,
        Reason::captureNotActive,
        Reason::checkpointAlreadyFinalizing,
        Reason::checkpointBoundaryTimeout,
        Reason::checkpointUnavailable,
        Reason::captureIdentityMismatch,
        Reason::audioWriterFinalizeFailed,
        Reason::audioFormatInvalid,
        Reason::audioBufferAllocationFailed,
        Reason::frameQueueOverflow,
        Reason::sourceDiscontinuity,
    };
    return reasons;
}

DiagnosticCause cleanupCause(DictationCleanupFailureReason reason) {
    using R = DictationCleanupFailureReason;
    switch (reason) {
    case R::modelUnavailable:
        return DiagnosticCause::plain(Reason::cleanupModelUnavailable);
    case R::preparationFailed:
        return DiagnosticCause::plain(Reason::cleanupPreparationFailed);
    case R::generationFailed:
        return DiagnosticCause::plain(Reason::cleanupGenerationFailed);
    case R::emptyOutput:
        return DiagnosticCause::plain(Reason::cleanupEmptyOutput);
    case R::controlEcho:
        return DiagnosticCause::plain(Reason::cleanupControlEcho);
    case R::excessiveChange:
        return DiagnosticCause::plain(Reason::cleanupExcessiveChange);
    case R::repeatedText:
        return DiagnosticCause::plain(Reason::cleanupRepeatedText);
    case R::outputLimit:
        return DiagnosticCause::plain(Reason::cleanupOutputLimit);
    case R::oversizedInputToken:
        return DiagnosticCause::plain(Reason::cleanupOversizedInputToken);
    }
    return DiagnosticCause::plain(Reason::cleanupGenerationFailed);
}

} // namespace vell::AppFailureClassifier

#pragma once

// Turning any error into a cause. These are the cause's own classification operations, kept in
// their own header so that the many places holding a cause need not see every error type.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <optional>

namespace vell {

// The cause of any error, or nullopt when the error is no failure to report (a cancellation, a
// refused permission, a user's own mistake). Never fails; only the reason, the family and the
// numeric code of the error enter the result, never its message.
std::optional<DiagnosticCause> classifyFailure(const std::exception& error);
// As above for a captured error; anything that is not a `std::exception` is `unknown`.
std::optional<DiagnosticCause> classifyFailure(const std::exception_ptr& error);

// The cause of a failure at a stage that names `reason`, keeping the family and code of the
// error behind it (when there is one). An error that already names a specific cause of its own
// keeps it, and so does running out of space; an error that is no failure, or not a reportable
// one, gives `expectedOutcome`.
DiagnosticCause causeAtStage(DiagnosticCause::Reason reason, const std::exception* error = nullptr);
DiagnosticCause causeAtStage(DiagnosticCause::Reason reason, const std::exception_ptr& error);

// A classification of errors with the contract of `classifyFailure`.
using FailureClassification = std::optional<DiagnosticCause> (*)(const std::exception&);
// `causeAtStage` with `classify` in place of `classifyFailure`: the application's classification,
// which also knows the error types of the modules above the core.
DiagnosticCause causeAtStage(DiagnosticCause::Reason reason, const std::exception* error,
                             FailureClassification classify);
DiagnosticCause causeAtStage(DiagnosticCause::Reason reason, const std::exception_ptr& error,
                             FailureClassification classify);

// The cause an error carries itself (the five cause-carrying cases of VellError, the two load
// failures of ModelStoreError); nullopt for any other error or when it carries none.
std::optional<DiagnosticCause> statedCause(const std::exception& error);

// The broad reasons that say only where something failed, not what failed.
bool isBoundaryFallback(DiagnosticCause::Reason reason);

} // namespace vell

#pragma once

// The one failure classifier of the application: it knows the error types of every module
// (calendar, model catalogue, read-only note store, recognition runtimes) and falls back to
// the core's generic classification for everything else. Feature code calls it before it
// builds a failure record or writes an event-log detail. Pure and stateless; any thread; it
// never throws and never logs.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <unordered_set>

namespace vell::AppFailureClassifier {

using Classifier = std::function<std::optional<DiagnosticCause>(const std::exception&)>;

// The cause of `error`, or nullopt when it is no failure to report.
std::optional<DiagnosticCause> cause(const std::exception& error);
// As above for a captured error; anything that is not a `std::exception` is `unknown`.
std::optional<DiagnosticCause> cause(const std::exception_ptr& error);

// `cause` as a value, for the pipelines that take a failure classifier. Made once.
const Classifier& classifier();

// The reasons of a microphone capture failure: a capture or finalisation failure with one of
// these is put on the microphone track. Made once, on first use.
const std::unordered_set<DiagnosticCause::Reason>& microphoneCaptureReasons();

// The cause stated for a clean-up that did not apply (no domain, no code).
DiagnosticCause cleanupCause(DictationCleanupFailureReason reason);

} // namespace vell::AppFailureClassifier

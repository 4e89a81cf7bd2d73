#pragma once

// The one failure classifier of the application: the core's own rows (calendar, model
// catalogue), then the classifiers the other modules registered for their error types, then the
// core's generic classification for everything else. Feature code calls it before it builds a
// failure record or writes an event-log detail.
//
// The core knows no module above it: a module whose errors need rows of their own offers a
// `registerClassifier()` that adds them here, and whoever composes a program (its composition
// root at start-up; a test before it classifies) calls it for each module the program links.
// Classification is pure and stateless apart from that list; any thread; it never throws and
// never logs.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"
#include "VellCore/Diagnostics/DiagnosticClassification.hpp"
#include "VellCore/Dictation/DictationCleanupError.hpp"

#include <exception>
#include <functional>
#include <optional>
#include <unordered_set>

namespace vell::AppFailureClassifier {

using Classifier = std::function<std::optional<DiagnosticCause>(const std::exception&)>;

// A module's classifier: the cause of an error of the module's own types, or nullopt for any
// other error. A cause that is not reportable (`expectedOutcome`) says the error is no failure to
// report. Pure, any thread, never throws.
using ModuleClassifier = FailureClassification;

// Puts `classifier` in front of the generic classification for every later call, in the order of
// registration. Registering the same classifier again changes nothing. Any thread.
void registerModuleClassifier(ModuleClassifier classifier);

// The cause of `error`, or nullopt when it is no failure to report.
std::optional<DiagnosticCause> cause(const std::exception& error);
// As above for a captured error; anything that is not a `std::exception` is `unknown`.
std::optional<DiagnosticCause> cause(const std::exception_ptr& error);

// `causeAtStage` of DiagnosticClassification with this classification in place of the generic
// one, so that an error a module classifies as expected stays an expected outcome.
DiagnosticCause causeAtStage(DiagnosticCause::Reason reason, const std::exception_ptr& error);

// `cause` as a value, for the pipelines that take a failure classifier. Made once.
const Classifier& classifier();

// The reasons of a microphone capture failure: a capture or finalisation failure with one of
// these is put on the microphone track. Made once, on first use.
const std::unordered_set<DiagnosticCause::Reason>& microphoneCaptureReasons();

// The cause stated for a clean-up that did not apply (no domain, no code).
DiagnosticCause cleanupCause(DictationCleanupFailureReason reason);

} // namespace vell::AppFailureClassifier

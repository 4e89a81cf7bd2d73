#pragma once

// The Cohere recogniser's errors in the failure vocabulary, one reason per case with no domain
// and no code. Pure; any thread.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <optional>

namespace vell::CohereFailureClassification {

// The cause of a `CohereTranscribeError`; nullopt for every other error. Never throws.
std::optional<DiagnosticCause> cause(const std::exception& error);

// Adds `cause` to the application's failure classification (AppFailureClassifier). Called once
// by whoever composes a program that runs the Cohere recogniser; calling it again changes
// nothing.
void registerClassifier();

} // namespace vell::CohereFailureClassification

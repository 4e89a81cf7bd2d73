#pragma once

// The causes of the on-device speech engine's errors (recogniser, voice activity, diarizers).
// Pure and stateless; any thread. The application's failure classifier asks it once
// `registerClassifier` was called; the Cohere and Qwen recognisers register their own.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <optional>

namespace vell::RuntimeFailureClassification {

// The cause of a runtime error; nullopt for an error no runtime raised. Only the two rows that
// wrap an error keep its family and code; every other row drops the error's message and payload.
std::optional<DiagnosticCause> cause(const std::exception& error);

// Adds `cause` to the application's failure classification (AppFailureClassifier). Called once
// by whoever composes the program; calling it again changes nothing.
void registerClassifier();

} // namespace vell::RuntimeFailureClassification

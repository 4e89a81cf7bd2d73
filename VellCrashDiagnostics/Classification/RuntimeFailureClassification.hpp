#pragma once

// The causes of the recognition and diarization runtimes' errors: the on-device speech engine,
// the Cohere recogniser and the Qwen recogniser. Pure and stateless; any thread. Only the
// application's failure classifier calls it.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <optional>

namespace vell::RuntimeFailureClassification {

// The cause of a runtime error; nullopt for an error no runtime raised. Only the two rows that
// wrap an error keep its family and code; every other row drops the error's message and payload.
std::optional<DiagnosticCause> cause(const std::exception& error);

} // namespace vell::RuntimeFailureClassification

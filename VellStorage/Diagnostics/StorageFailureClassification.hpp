#pragma once

// The storage module's errors in the failure vocabulary: the read-only note store's failures to
// open or read its database are failures; a request the store refuses (a bad cursor, a note
// that is gone) is an expected outcome. Pure; any thread.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <exception>
#include <optional>

namespace vell::StorageFailureClassification {

// The cause of an error of this module; nullopt for every other error. Never throws.
std::optional<DiagnosticCause> cause(const std::exception& error);

// Adds `cause` to the application's failure classification (AppFailureClassifier). Called once
// by whoever composes a program that links the store; calling it again changes nothing.
void registerClassifier();

} // namespace vell::StorageFailureClassification

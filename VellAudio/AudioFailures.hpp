#pragma once

// The storage failure the audio code reports when a file of its own cannot be written or read:
// the message the user sees, with a cause of the given reason and no library code.

#include "VellCore/Diagnostics/VellError.hpp"

namespace vell {

inline VellError audioStorageFailure(const char* message, DiagnosticCause::Reason reason) {
    return VellError::storageFailure(message, DiagnosticCause::plain(reason));
}

} // namespace vell

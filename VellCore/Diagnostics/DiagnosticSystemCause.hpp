#pragma once

// The system libraries' error codes, turned into causes: SQLite result codes, libcurl transfer
// codes (the `url` family), errno values (the `posix` family) and file-error codes of the
// `cocoa` family. Each function is defined for every input; a code outside its family's range
// is dropped by the cause itself.

#include "VellCore/Diagnostics/DiagnosticCause.hpp"

#include <cstdint>

namespace vell::DiagnosticSystemCause {

// By the primary result code (the low eight bits, where extended codes carry it).
DiagnosticCause sqlite(std::int64_t code);
// By libcurl's `CURLcode`.
DiagnosticCause url(std::int64_t code);
DiagnosticCause cocoa(std::int64_t code);
// By the Linux errno value.
DiagnosticCause posix(std::int64_t code);

// libcurl's code for a transfer the application aborted (a cancelled download).
inline constexpr std::int64_t curlAbortedByCallback = 42;

} // namespace vell::DiagnosticSystemCause

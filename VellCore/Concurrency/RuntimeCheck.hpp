#pragma once

#include <string>

namespace vell::detail {

// Ends the process over a broken rule of the concurrency runtime: an executor destroyed with
// work on it, a task awaited twice, a coroutine resumed off every executor. Each of these
// would go on to touch freed memory, so the check runs in every build. The message goes to the
// system log and, as the reason of the termination, to std::terminate: its default handler
// prints it, and a crash reporter's handler finds it in std::current_exception.
[[noreturn]] void runtimeInvariantFailed(const std::string& message) noexcept;

} // namespace vell::detail

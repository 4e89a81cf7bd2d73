#pragma once

// The fatal-signal side of the Linux crash-reporting client: handlers on an alternate stack that
// write a small crash record with async-signal-safe calls only, and the reading of such a
// record back into a fatal event at the next start.

#include "VellPlatform/CrashReporting/CrashReportEvent.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vell::platform {

// Installs the handlers of SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGTRAP, writing their
// records into `folder` as "crash-<pid>-<signal>.crash"; a second call only changes the folder.
void installFatalSignalHandlers(const std::filesystem::path& folder);
// Puts back the handlers that were there before.
void uninstallFatalSignalHandlers();
// Gives the calling thread an alternate signal stack of its own (once per thread).
void installAlternateSignalStack();
// A record as the handler wrote it, as a fatal event; nullopt when it is unreadable.
std::optional<CrashReportEvent> crashEventFromRecord(const std::string& record);

} // namespace vell::platform

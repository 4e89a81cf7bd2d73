#pragma once

// The last gate before an event leaves the machine. Without consent nothing passes; with it, a
// crash passes, and an error report passes only when error reports are included and it carries
// a well-formed, reportable failure record. What passes is stripped of everything that could
// identify the user, their files, their machine or what they were doing.

#include "VellPlatform/CrashReporting/CrashReporter.hpp"

#include <optional>
#include <string_view>

namespace vell::CrashDiagnosticsEventScrubber {

// The context an error report carries its failure's field dictionary in.
inline constexpr std::string_view failureContext = "vell_failure";
// How the client names itself to the service.
inline constexpr std::string_view clientName = platform::crashReporterName;
inline constexpr std::string_view clientVersion = platform::crashReporterVersion;

std::optional<CrashReportEvent> scrub(std::optional<CrashReportEvent> event, bool consent,
                                      bool includesErrorReports);

} // namespace vell::CrashDiagnosticsEventScrubber

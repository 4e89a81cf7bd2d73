#pragma once

// The stored and uploaded form of a crash-reporting event: one JSON object whose keys are the
// service's names for the parts of an event; absent parts are left out.

#include "VellPlatform/CrashReporting/CrashReportEvent.hpp"

#include <nlohmann/json_fwd.hpp>

namespace vell::platform {

nlohmann::json crashReportEventJSON(const CrashReportEvent& event);

} // namespace vell::platform

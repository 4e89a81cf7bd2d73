#pragma once

// The reporting gate as the application wires it: this build's configuration, the Linux
// crash-reporting client with its default report folder and tombstone, and the purge and
// opt-in preparation of those same defaults. Main thread.

#include "VellCrashDiagnostics/Control/CrashDiagnosticsController.hpp"

#include <memory>

namespace vell {

std::unique_ptr<CrashDiagnosticsController> makeApplicationCrashDiagnosticsController();

} // namespace vell

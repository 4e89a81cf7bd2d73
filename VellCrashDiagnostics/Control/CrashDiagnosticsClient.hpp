#pragma once

// What the reporting gate drives: the crash-reporting client.

#include "VellCore/Diagnostics/DiagnosticFailure.hpp"
#include "VellCrashDiagnostics/Control/CrashDiagnosticsConfiguration.hpp"

namespace vell {

class CrashDiagnosticsClient {
public:
    virtual ~CrashDiagnosticsClient() = default;
    // Begin crash capture (and error reporting when the configuration says so).
    virtual void start(const CrashDiagnosticsConfiguration& configuration) = 0;
    // Send one failure as an error report.
    virtual void report(const DiagnosticFailure& failure) = 0;
    // Stop at once and delete every pending report; true when they are gone.
    virtual bool disableAndDiscardPendingReports() = 0;
    // Stop, letting work in flight finish.
    virtual void shutdown() {}
};

} // namespace vell

#pragma once

// The event log's system-log entries sent to a platform log: the application wires the shared
// event log to the system journal with this.

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"
#include "VellPlatform/Logging/PlatformLog.hpp"

#include <functional>
#include <memory>
#include <string>

namespace vell::platform {

// Error entries at error level, the rest at the default (notice) level.
inline std::function<void(DiagnosticsCenter::LogLevel, const std::string&)>
diagnosticsLogSink(std::shared_ptr<PlatformLog> log) {
    return [log = std::move(log)](DiagnosticsCenter::LogLevel level, const std::string& message) {
        log->log(level == DiagnosticsCenter::LogLevel::error ? PlatformLogLevel::error
                                                             : PlatformLogLevel::notice,
                 message);
    };
}

} // namespace vell::platform

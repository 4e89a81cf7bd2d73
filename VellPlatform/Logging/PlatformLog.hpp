#pragma once

// The system log of the desktop: short, one-line entries under the application's subsystem and
// one category, at a level. Callers pass only texts that may appear in the system log (event
// kinds, failure descriptions of the log itself), never user content. Any thread.

#include <memory>
#include <string>
#include <string_view>

namespace vell::platform {

enum class PlatformLogLevel { debug, info, notice, error, fault };

class PlatformLog {
public:
    virtual ~PlatformLog() = default;
    // Writes one entry; never fails towards the caller.
    virtual void log(PlatformLogLevel level, std::string_view message) = 0;
};

// The subsystem every entry of the application is filed under.
inline constexpr std::string_view applicationLogSubsystem = "com.korvane.vell.mac";

// The system journal of this machine for `category`, with syslog when the journal refuses.
std::shared_ptr<PlatformLog> makeSystemPlatformLog(std::string category);

} // namespace vell::platform

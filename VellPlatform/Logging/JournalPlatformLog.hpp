#pragma once

// The Linux system log: each entry goes to the systemd journal as structured fields (message,
// priority, identifier, subsystem and category); when the journal cannot be reached (no
// journald, a container) the same entry goes to syslog instead. The message is always passed
// as data, never as a format string.

#include "VellPlatform/Logging/PlatformLog.hpp"

#include <functional>
#include <string>
#include <vector>

namespace vell::platform {

class JournalPlatformLog final : public PlatformLog {
public:
    // Where entries go; the real journal and syslog by default, replaceable in tests.
    struct Sinks {
        // Sends one entry as "NAME=value" fields; returns 0 on success, a negative errno on
        // failure (as `sd_journal_sendv`).
        std::function<int(const std::vector<std::string>& fields)> journal;
        // Writes one line at a syslog priority.
        std::function<void(int priority, const std::string& line)> syslog;
    };
    static Sinks systemSinks();

    JournalPlatformLog(std::string subsystem, std::string category, Sinks sinks = systemSinks());

    void log(PlatformLogLevel level, std::string_view message) override;

    // The syslog priority of a level (LOG_DEBUG ... LOG_CRIT).
    static int priority(PlatformLogLevel level);

private:
    std::string subsystem_;
    std::string category_;
    Sinks sinks_;
};

} // namespace vell::platform

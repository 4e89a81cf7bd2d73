#include "VellPlatform/Logging/JournalPlatformLog.hpp"

#include <sys/uio.h>
#include <syslog.h>
#include <systemd/sd-journal.h>

#include <utility>

namespace vell::platform {

namespace {

int sendToJournal(const std::vector<std::string>& fields) {
    std::vector<iovec> vector;
    vector.reserve(fields.size());
    for (const std::string& field : fields) {
        vector.push_back(iovec{const_cast<char*>(field.data()), field.size()});
    }
    return sd_journal_sendv(vector.data(), static_cast<int>(vector.size()));
}

void sendToSyslog(int priority, const std::string& line) {
    ::syslog(priority, "%s", line.c_str());
}

// One line of a journal field may not hold a line break; an entry is one line anyway.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return out;
}

} // namespace

JournalPlatformLog::Sinks JournalPlatformLog::systemSinks() {
    return Sinks{&sendToJournal, &sendToSyslog};
}

JournalPlatformLog::JournalPlatformLog(std::string subsystem, std::string category, Sinks sinks)
    : subsystem_(std::move(subsystem)), category_(std::move(category)), sinks_(std::move(sinks)) {}

int JournalPlatformLog::priority(PlatformLogLevel level) {
    switch (level) {
    case PlatformLogLevel::debug:
        return LOG_DEBUG;
    case PlatformLogLevel::info:
        return LOG_INFO;
    case PlatformLogLevel::notice:
        return LOG_NOTICE;
    case PlatformLogLevel::error:
        return LOG_ERR;
    case PlatformLogLevel::fault:
        return LOG_CRIT;
    }
    return LOG_NOTICE;
}

void JournalPlatformLog::log(PlatformLogLevel level, std::string_view message) {
    const std::string text = oneLine(message);
    const int prio = priority(level);
    const std::vector<std::string> fields = {
        "MESSAGE=" + text,
        "PRIORITY=" + std::to_string(prio),
        "SYSLOG_IDENTIFIER=vell-one",
        "VELL_SUBSYSTEM=" + subsystem_,
        "VELL_CATEGORY=" + category_,
    };
    if (sinks_.journal && sinks_.journal(fields) >= 0) {
        return;
    }
    if (sinks_.syslog) {
        sinks_.syslog(prio, subsystem_ + " [" + category_ + "] " + text);
    }
}

std::shared_ptr<PlatformLog> makeSystemPlatformLog(std::string category) {
    return std::make_shared<JournalPlatformLog>(std::string(applicationLogSubsystem),
                                                std::move(category));
}

} // namespace vell::platform

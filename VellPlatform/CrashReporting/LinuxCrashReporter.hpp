#pragma once

// The crash-reporting client of this system.
//
// Crashes: fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP) are caught on an
// alternate stack; the handler writes a small crash record (signal, code, fault address, the
// return addresses of the crashing thread and the process's executable mappings) into
// "<cache>/crashes" with async-signal-safe calls only, then lets the signal kill the process as
// it would have. The next start turns each record into a fatal event.
//
// Events: each passes the before-send hook, is written as one JSON file into "<cache>/events"
// (at most `maxCacheItems`, the oldest go first) and is uploaded with an HTTP POST through the
// options' network session to "<scheme>://<host>/api/<project>/events"; a file is removed once
// the service accepted it (2xx) and kept for a later attempt otherwise.

#include "VellPlatform/CrashReporting/CrashReporter.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vell::platform {

// The parts of a report endpoint "scheme://key@host[:port]/project".
struct CrashReportEndpoint {
    std::string scheme;
    std::string publicKey;
    std::string hostAndPort;
    std::string project;

    static std::optional<CrashReportEndpoint> parse(const std::string& dsn);
    std::string uploadURL() const;
};

class LinuxCrashReporter final : public CrashReporter {
public:
    // The one client of the process (crash handlers are process-wide).
    static std::shared_ptr<LinuxCrashReporter> shared();

    LinuxCrashReporter();
    ~LinuxCrashReporter() override;

    void start(std::shared_ptr<CrashReportingOptions> options) override;
    void close() override;
    void capture(CrashReportEvent event) override;

    // Gives the calling thread its own alternate signal stack, so that a crash by stack
    // overflow on it is still recorded. Signal stacks are per thread: the thread that starts the
    // client gets one, and the application calls this on its main thread at launch.
    static void installAlternateSignalStack();

    // Blocks until no upload is in flight (tests, and a shutdown that waits).
    void waitForUploads();
    bool isStarted() const;

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace vell::platform

#pragma once

// The crash-reporting client: it installs the crash handlers, keeps captured events as files in
// its cache folder until they are uploaded, and uploads them to the hosted service through the
// network session it is given, and nothing else. Every event, a crash or one the application
// captures, passes the before-send hook, which may change it or drop it.
//
// The client is process-wide (crash handlers are). `start`, `close` and `capture` are called on
// the application's reports queue, one at a time; the hook runs on whatever thread the client
// uses.

#include "VellPlatform/CrashReporting/CrashReportEvent.hpp"
#include "VellPlatform/CrashReporting/NetworkSession.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell::platform {

struct CrashReportingOptions {
    using BeforeSend = std::function<std::optional<CrashReportEvent>(CrashReportEvent)>;

    // The report endpoint: "scheme://<public key>@host[:port]/<project number>".
    std::string dsn;
    // The release the events belong to.
    std::string releaseName;
    // Not set by the application.
    std::optional<std::string> distribution;
    std::optional<std::string> environment;
    // Where captured events wait for their upload.
    std::filesystem::path cacheDirectoryPath;
    // The only way out to the network.
    std::shared_ptr<NetworkSession> networkSession;
    // Every event passes it before it is stored or sent; nothing without it.
    BeforeSend beforeSend;

    // The client's own diagnostic output on standard error.
    bool debug = false;
    // Seconds `close` waits for uploads in flight.
    double shutdownTimeInterval = 0;
    // Attach the user's address, name and the like.
    bool sendDefaultPii = false;
    // Install the fatal-signal handlers.
    bool enableCrashHandler = true;
    // Report uncaught C++ exceptions that end the process (std::terminate).
    bool enableUncaughtExceptionReporting = false;
    // Report SIGTERM.
    bool enableSigtermReporting = false;
    // Read memory around the crashing frames.
    bool enableMemoryIntrospection = false;
    // Share of error events sent (1 = all).
    double sampleRate = 1;
    // Breadcrumbs kept with each event.
    int maxBreadcrumbs = 0;
    // Events kept in the cache folder; the oldest go first.
    int maxCacheItems = 50;
    // Stack traces attached to plain messages, of every thread on each event.
    bool attachStacktrace = false;
    bool attachAllThreads = false;
    // Session, hang, watchdog-termination tracking; breadcrumbs of any kind; failed requests.
    bool enableAutoSessionTracking = false;
    bool enableAppHangTracking = false;
    bool enableWatchdogTerminationTracking = false;
    bool enableAutoBreadcrumbTracking = false;
    bool enableNetworkBreadcrumbs = false;
    bool enableCaptureFailedRequests = false;
    // Tracing and profiling: none.
    double tracesSampleRate = 0;
    bool enableTracing = false;
    // Metrics, logs, client reports: none.
    bool enableMetrics = false;
    bool enableLogs = false;
    bool sendClientReports = false;

    // Cleared to turn the options off: the client then accepts no further event.
    std::atomic<bool> enabled{true};
};

class CrashReporter {
public:
    virtual ~CrashReporter() = default;
    // Starts with `options`: installs the crash handlers, turns crash records left by an earlier
    // process into events and sends what waits in the cache folder.
    virtual void start(std::shared_ptr<CrashReportingOptions> options) = 0;
    // Stops: removes the handlers and lets go of the options and their session.
    virtual void close() = 0;
    // Captures one event built by the application (after the hook; stored, then uploaded).
    virtual void capture(CrashReportEvent event) = 0;
};

// The identity the client gives itself in every event.
inline constexpr std::string_view crashReporterName = "vell.crash-reporting.linux";
inline constexpr std::string_view crashReporterVersion = "1.0.0";

} // namespace vell::platform

#pragma once

// The process-wide local event log. Every subsystem records short events (a kind and a one-line
// detail); the centre appends them as JSON lines to "Diagnostics/events.jsonl" under the data
// folder, keeps one older generation ("events.previous.jsonl") once the log reaches 2 MiB, and
// marks the running process with "active-session.json" so that the next launch can tell
// whether this one ended cleanly. The log never leaves the machine; only an event's kind goes
// to the system log. Files are private to the user (0600, folder 0700).
//
// While monitoring, a watchdog on the centre's queue sends the main thread a heartbeat once a
// second and records one "main_thread_hang" when a heartbeat is not answered within 3 seconds
// (see MainThreadWatchdog). It runs only when the centre knows the main executor.

#include "VellCore/Concurrency/Clock.hpp"
#include "VellCore/Concurrency/Executor.hpp"
#include "VellCore/Concurrency/Task.hpp"
#include "VellCore/Foundation/Date.hpp"
#include "VellCore/Foundation/UUID.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vell {

struct DiagnosticsSnapshot {
    bool isMonitoring = false;
    std::optional<bool> previousSessionEndedCleanly;
    std::optional<Date> lastDetectedHangAt;
    std::optional<std::filesystem::path> eventLogURL;
};

class DiagnosticsCenter {
public:
    enum class LogLevel { info, error };

    struct Environment {
        // The wall clock (seconds since 2001) that stamps events.
        std::shared_ptr<const Clock> clock;
        // Where appends run, one at a time and in order; a serial executor of its own when null.
        std::shared_ptr<Executor> queue;
        // "1.4.2 (311)"; asked again for every event and for the marker.
        std::function<std::string()> buildDescription;
        std::int32_t processID = 0;
        // The system log ("diagnostics" category); the system journal through syslog when null.
        std::function<void(LogLevel, const std::string&)> platformLog;
        // The clock the watchdog's ticks and checks sleep on; the monotonic clock when null.
        std::shared_ptr<Clock> timer;
        // The main thread, which must answer the watchdog's heartbeats; no watchdog when null.
        std::shared_ptr<Executor> mainExecutor;
    };

    static constexpr std::uintmax_t rotationSize = 2 * 1024 * 1024;

    // The one centre of the process, on the system clock and this build's description.
    static DiagnosticsCenter& shared();

    explicit DiagnosticsCenter(Environment environment);
    ~DiagnosticsCenter();
    DiagnosticsCenter(const DiagnosticsCenter&) = delete;
    DiagnosticsCenter& operator=(const DiagnosticsCenter&) = delete;

    // Returns at once; the append runs on the centre's queue. Dropped before `start`.
    void record(std::string kind, std::string detail);
    // Opens the log under `rootDirectory`/Diagnostics; does nothing while monitoring.
    void start(const std::filesystem::path& rootDirectory);
    // Records "clean_shutdown" and removes the session marker; nothing when not monitoring.
    void stopCleanly();
    // Ends the centre's own work: cancels the watchdog's timer and the heartbeat checks still
    // waiting, and waits until they have ended. The owner awaits it before letting the centre,
    // its queue or its timer clock go; a `start` after it runs a new watchdog.
    Task<void> shutdown();
    // Events recorded before a start, a stop or a snapshot are appended before it (or dropped
    // when the log has not started), as if these ran on the centre's queue after them.
    DiagnosticsSnapshot snapshot() const;
    // Shows the event log selected in the file viewer (the desktop's file manager), when the log
    // has a location; nothing otherwise.
    void revealDiagnostics(
        const std::function<void(const std::filesystem::path&)>& showSelectedInFileViewer) const;
    // The main thread the watchdog watches; takes effect at the next `start`. The application
    // sets it on the shared centre before starting it.
    void setMainExecutor(std::shared_ptr<Executor> mainExecutor);
    // Where the centre's own system-log entries go (the application's system journal).
    void setPlatformLog(std::function<void(LogLevel, const std::string&)> platformLog);
    const UUID& sessionID() const;

    // The build description of this program: "<version> (<build>)", "unknown" for either.
    static std::string defaultBuildDescription();

    // Internal: the centre's state, shared weakly with the work queued for it.
    struct State;

private:
    std::shared_ptr<State> state_;
    bool ownsQueue_ = false; // the queue was made here, so it is drained here
};

} // namespace vell

#include "VellCore/Diagnostics/DiagnosticsCenter.hpp"

#include "VellCore/Concurrency/SerialExecutor.hpp"
#include "VellCore/Concurrency/TaskHandle.hpp"
#include "VellCore/Diagnostics/DiagnosticFileWrites.hpp"
#include "VellCore/Diagnostics/MainThreadWatchdog.hpp"
#include "VellCore/Foundation/Error.hpp"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <future>
#include <mutex>
#include <syslog.h>
#include <system_error>
#include <unistd.h>

namespace vell {
namespace fs = std::filesystem;

namespace {

using diagnosticfiles::writeAll;
using diagnosticfiles::writeAtomically;

[[noreturn]] void throwErrno(const std::string& what) {
    throw std::system_error(errno, std::generic_category(), what);
}

// The JSON encoder's form of a forward slash inside strings: "\/". In compact JSON a slash can
// only occur inside a string, so every one is escaped.
std::string escapeSlashes(const std::string& json) {
    std::string out;
    out.reserve(json.size());
    for (char c : json) {
        if (c == '/') {
            out += '\\';
        }
        out += c;
    }
    return out;
}

void appendToExisting(const fs::path& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
        throwErrno("open " + path.string());
    }
    try {
        writeAll(fd, line, path);
    } catch (...) {
        ::close(fd);
        throw;
    }
    if (::close(fd) != 0) {
        throwErrno("close " + path.string());
    }
}

void systemLog(DiagnosticsCenter::LogLevel level, const std::string& message) {
    ::syslog(level == DiagnosticsCenter::LogLevel::error ? LOG_ERR : LOG_INFO, "diagnostics: %s",
             message.c_str());
}

} // namespace

struct DiagnosticsCenter::State {
    Environment environment;
    UUID sessionID = UUID::random();
    mutable std::mutex mutex;
    std::optional<fs::path> diagnosticsDirectory;
    std::optional<fs::path> eventLogURL;
    std::optional<fs::path> sessionMarkerURL;
    std::optional<bool> previousSessionEndedCleanly;
    std::optional<Date> lastDetectedHangAt;
    bool isMonitoring = false;
    MainThreadWatchdog watchdog;
    TaskHandle<void> watchdogTimer;
    // The checks of the heartbeats sent and not yet checked (finished ones are pruned at each
    // tick): a stop cancels them, a shutdown awaits them.
    std::vector<TaskHandle<void>> heartbeatChecks;

    // Under the mutex: the watchdog's timer and checks, cancelled and handed to the caller.
    std::vector<TaskHandle<void>> cancelWatchdogLocked() {
        std::vector<TaskHandle<void>> work = std::exchange(heartbeatChecks, {});
        if (watchdogTimer) {
            work.insert(work.begin(), std::exchange(watchdogTimer, {}));
        }
        for (const auto& task : work) {
            task.cancel();
        }
        return work;
    }

    void log(LogLevel level, const std::string& message) const {
        environment.platformLog(level, message);
    }

    static void rotateIfNeeded(const fs::path& log) {
        std::error_code missing;
        if (!fs::exists(log, missing)) {
            return;
        }
        const std::uintmax_t size = fs::file_size(log); // throws on failure
        if (size < rotationSize) {
            return;
        }
        const fs::path previous = log.parent_path() / "events.previous.jsonl";
        fs::remove(previous);
        fs::rename(log, previous);
    }

    // Events recorded and not yet appended, in the order they were recorded. Whoever takes the
    // lock next appends them first, so the log keeps the order of the calls even when a start,
    // a stop or a watchdog report runs before the queue reached them.
    std::deque<std::pair<std::string, std::string>> pending;

    void drainLocked() {
        while (!pending.empty()) {
            auto [kind, detail] = std::move(pending.front());
            pending.pop_front();
            writeLocked(kind, detail);
        }
    }

    void appendLocked(const std::string& kind, const std::string& detail) {
        drainLocked();
        writeLocked(kind, detail);
    }

    void writeLocked(const std::string& kind, const std::string& detail) {
        if (!eventLogURL) {
            return;
        }
        try {
            const nlohmann::json event = {
                {"timestamp", Date(environment.clock->now()).iso8601String()},
                {"sessionID", sessionID.uuidString()},
                {"kind", kind},
                {"detail", detail},
                {"build", environment.buildDescription()},
                {"processID", environment.processID},
            };
            rotateIfNeeded(*eventLogURL);
            // Text that is not UTF-8 is written with replacement characters, never dropped.
            const std::string line =
                escapeSlashes(
                    event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)) +
                "\n";
            std::error_code missing;
            if (fs::exists(*eventLogURL, missing)) {
                appendToExisting(*eventLogURL, line);
            } else {
                writeAtomically(*eventLogURL, line);
            }
            log(LogLevel::info, "Diagnostic event: " + kind);
        } catch (const std::exception& error) {
            log(LogLevel::error,
                std::string("Could not persist diagnostic event: ") + error.what());
        }
    }
};

// The check of heartbeat `beat`, on the queue, 3 seconds after its tick.
// The coroutine holds the queue, which its sleep resumes on, for as long as it waits.
static Task<void> checkHeartbeat(std::weak_ptr<DiagnosticsCenter::State> weak,
                                 std::shared_ptr<Clock> timer,
                                 [[maybe_unused]] std::shared_ptr<Executor> queue, double deadline,
                                 std::uint64_t beat) {
    co_await timer->sleepUntil(deadline);
    auto state = weak.lock();
    if (!state) {
        co_return;
    }
    std::lock_guard lock(state->mutex);
    if (state->watchdog.check(beat, state->isMonitoring)) {
        state->lastDetectedHangAt = Date(state->environment.clock->now());
        state->appendLocked("main_thread_hang",
                            "The main queue did not acknowledge a watchdog heartbeat within 3 "
                            "seconds.");
    }
}

// One tick: a numbered heartbeat to the main thread, answered back on the queue, and its check
// scheduled 3 seconds on.
static void tickWatchdog(const std::shared_ptr<DiagnosticsCenter::State>& state,
                         const std::shared_ptr<Clock>& timer, double now) {
    std::weak_ptr<DiagnosticsCenter::State> weak = state;
    std::shared_ptr<Executor> queue = state->environment.queue;
    std::uint64_t beat = 0;
    {
        std::lock_guard lock(state->mutex);
        if (!state->isMonitoring) {
            return;
        }
        beat = state->watchdog.tick();
        std::erase_if(state->heartbeatChecks, [](const auto& check) { return check.isDone(); });
        state->heartbeatChecks.push_back(
            spawn(*queue, checkHeartbeat(weak, timer, queue,
                                         now + MainThreadWatchdog::hangThreshold, beat)));
    }
    state->environment.mainExecutor->schedule([weak, queue, beat] {
        queue->schedule([weak, beat] {
            if (auto s = weak.lock()) {
                std::lock_guard lock(s->mutex);
                s->watchdog.acknowledge(beat);
            }
        });
    });
}

// The repeating timer: a tick every second from one second after the start, on the queue,
// until cancelled by a clean stop or the centre is gone.
static Task<void> runWatchdog(std::weak_ptr<DiagnosticsCenter::State> weak,
                              std::shared_ptr<Clock> timer,
                              [[maybe_unused]] std::shared_ptr<Executor> queue,
                              double firstDeadline) {
    double deadline = firstDeadline;
    while (true) {
        co_await timer->sleepUntil(deadline);
        auto state = weak.lock();
        if (!state) {
            co_return;
        }
        tickWatchdog(state, timer, deadline);
        deadline += MainThreadWatchdog::tickInterval;
    }
}

DiagnosticsCenter::DiagnosticsCenter(Environment environment) : state_(std::make_shared<State>()) {
    if (!environment.clock) {
        environment.clock = std::make_shared<SystemClock>(SystemClock::Kind::wall);
    }
    if (!environment.queue) {
        environment.queue = std::make_shared<SerialExecutor>();
        ownsQueue_ = true;
    }
    if (!environment.buildDescription) {
        environment.buildDescription = &DiagnosticsCenter::defaultBuildDescription;
    }
    if (!environment.platformLog) {
        environment.platformLog = &systemLog;
    }
    if (!environment.timer) {
        environment.timer = std::make_shared<SystemClock>(SystemClock::Kind::monotonic);
    }
    state_->environment = std::move(environment);
}

DiagnosticsCenter::~DiagnosticsCenter() {
    // Records are appended on the queue after `record` returned. A center that made its own queue
    // (the shared one, which goes at process exit) lets the appends already asked for reach the
    // log before its queue goes, rather than dropping the last lines a process wrote. A queue
    // given by the owner is the owner's to drain.
    if (ownsQueue_) {
        std::promise<void> drained;
        auto done = drained.get_future();
        state_->environment.queue->schedule([&drained] { drained.set_value(); });
        done.wait();
    }
}

DiagnosticsCenter& DiagnosticsCenter::shared() {
    static DiagnosticsCenter center(Environment{nullptr, nullptr, nullptr,
                                                static_cast<std::int32_t>(::getpid()), nullptr,
                                                nullptr, nullptr});
    return center;
}

void DiagnosticsCenter::setPlatformLog(
    std::function<void(LogLevel, const std::string&)> platformLog) {
    std::lock_guard lock(state_->mutex);
    if (platformLog) {
        state_->environment.platformLog = std::move(platformLog);
    }
}

void DiagnosticsCenter::setMainExecutor(std::shared_ptr<Executor> mainExecutor) {
    std::lock_guard lock(state_->mutex);
    state_->environment.mainExecutor = std::move(mainExecutor);
}

std::string DiagnosticsCenter::defaultBuildDescription() {
#if defined(VELL_SHORT_VERSION) && defined(VELL_BUILD_NUMBER)
    return std::string(VELL_SHORT_VERSION) + " (" + VELL_BUILD_NUMBER + ")";
#else
    return "unknown (unknown)";
#endif
}

const UUID& DiagnosticsCenter::sessionID() const {
    return state_->sessionID;
}

void DiagnosticsCenter::record(std::string kind, std::string detail) {
    {
        std::lock_guard lock(state_->mutex);
        state_->pending.emplace_back(std::move(kind), std::move(detail));
    }
    std::weak_ptr<State> weak = state_;
    state_->environment.queue->schedule([weak] {
        if (auto state = weak.lock()) {
            std::lock_guard lock(state->mutex);
            state->drainLocked();
        }
    });
}

void DiagnosticsCenter::start(const fs::path& rootDirectory) {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    // What was recorded before is appended (or, before a first start, dropped) first.
    s.drainLocked();
    if (s.isMonitoring) {
        return;
    }
    s.diagnosticsDirectory = rootDirectory / "Diagnostics";
    s.eventLogURL = *s.diagnosticsDirectory / "events.jsonl";
    s.sessionMarkerURL = *s.diagnosticsDirectory / "active-session.json";
    try {
        fs::create_directories(*s.diagnosticsDirectory);
        fs::permissions(*s.diagnosticsDirectory, fs::perms::owner_all, fs::perm_options::replace);
        std::error_code ignored;
        const bool logExists = fs::exists(*s.eventLogURL, ignored);
        const bool markerExists = fs::exists(*s.sessionMarkerURL, ignored);
        if (markerExists) {
            s.previousSessionEndedCleanly = false;
        } else if (logExists) {
            s.previousSessionEndedCleanly = true;
        }
        if (markerExists) {
            s.appendLocked("previous_session_unclean",
                           "The prior process did not remove its clean-shutdown marker.");
        }
        const nlohmann::json marker = {
            {"sessionID", s.sessionID.uuidString()},
            {"startedAt", Date(s.environment.clock->now()).iso8601String()},
            {"build", s.environment.buildDescription()},
            {"processID", s.environment.processID},
        };
        writeAtomically(*s.sessionMarkerURL,
                        marker.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
    } catch (const std::exception& error) {
        s.log(LogLevel::error, std::string("Diagnostics initialization failed: ") + error.what());
        return;
    }
    s.isMonitoring = true;
    s.appendLocked("app_launch", "Local diagnostics monitoring started.");
    if (s.environment.mainExecutor) {
        const std::shared_ptr<Clock>& timer = s.environment.timer;
        s.watchdogTimer = spawn(*s.environment.queue,
                                runWatchdog(state_, timer, s.environment.queue,
                                            timer->now() + MainThreadWatchdog::tickInterval));
    }
}

void DiagnosticsCenter::stopCleanly() {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.drainLocked();
    if (!s.isMonitoring) {
        return;
    }
    s.appendLocked("clean_shutdown", "Application termination completed.");
    (void)s.cancelWatchdogLocked();
    if (s.sessionMarkerURL) {
        std::error_code ignored;
        fs::remove(*s.sessionMarkerURL, ignored);
    }
    s.previousSessionEndedCleanly = true;
    s.isMonitoring = false;
}

Task<void> DiagnosticsCenter::shutdown() {
    const std::shared_ptr<State> state = state_;
    // Twice: a tick running while the first round cancels may still add a check; once the
    // timer has ended, none is added.
    for (int round = 0; round < 2; ++round) {
        std::vector<TaskHandle<void>> work;
        {
            std::lock_guard lock(state->mutex);
            work = state->cancelWatchdogLocked();
        }
        for (const auto& task : work) {
            try {
                co_await task.value();
            } catch (const CancellationError&) {
            }
        }
    }
}

void DiagnosticsCenter::revealDiagnostics(
    const std::function<void(const fs::path&)>& showSelectedInFileViewer) const {
    const DiagnosticsSnapshot current = snapshot();
    if (current.eventLogURL && showSelectedInFileViewer) {
        showSelectedInFileViewer(*current.eventLogURL);
    }
}

DiagnosticsSnapshot DiagnosticsCenter::snapshot() const {
    State& s = *state_;
    std::lock_guard lock(s.mutex);
    s.drainLocked();
    return DiagnosticsSnapshot{s.isMonitoring, s.previousSessionEndedCleanly, s.lastDetectedHangAt,
                               s.eventLogURL};
}

} // namespace vell
